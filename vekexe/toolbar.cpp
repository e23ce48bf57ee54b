/*
 * Turns a list of commands into a toolbar band: each command names a group and a position, groups
 * become child windows holding sorted buttons, and the band flows those windows into rows below an
 * optional menu and caption strip. ToolBar::SetCommands drives this, filling the groups' button
 * infos, from which the groups build their gadgets, and then laying out the band. Group objects
 * are owned by the cache keyed on name and survive a new command list; the left, right and all
 * lists hold plain pointers into it. Groups and strip paint through kept pictures, redrawn when a
 * key of what they depend on changes.
 */
#include "vekexe/toolbar.h"

#include <algorithm>
#include <cwchar>

#include "controls/ui/monitordpi.h"
#include "framework/application.h"
#include "framework/commands/menutree.h"
#include "platform/owl/windows/framewin.h"
#include "platform/owl/windows/layoutwi.h"
#include "utility/diagnostics/trace.h"
#include "vekexe/topborder.h"

namespace VEKToolBar {

ZEL::String BandStrip::ShownCaptionText() const {
  ZEL::String own = MenuBar::ShownCaptionText();
  // When the strip's window is itself the frame there is no other window to ask, so the strip's
  // own text stands even if it is empty. Otherwise the frame's title fills in, cut at 512
  // characters because the buffer's last place is the terminator.
  HWND frame = GetFrame();
  if (!own.empty() || !frame || frame == window) return own;
  WCHAR buffer[513] = {};
  ::GetWindowTextW(frame, buffer, 513);
  return ZEL::String(buffer);
}

namespace {

// Wraps a string handed out by a command so that the caller's reference goes with the returned
// value. SetCommands also calls it on a string it has no use for, just to let go of it.
ZEL::String FromOut(IZELString *s) {
  ZEL::String text;
  text.Attach(s);
  return text;
}

// C-library atoi over a wide text: optional sign, digits up to the first non-digit.
int WideAtoi(const WCHAR *p) {
  // Accumulates in 64 bits and stops taking digits once past 0x80000000, so the sum cannot
  // overflow however long the text is. "99999999999" stops at 9999999999 and is clamped to
  // 2147483647; "-12x" gives -12, and text without digits gives 0.
  long long v = 0;
  bool negative = false;
  while (*p == u' ' || *p == u'\t') ++p;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  while (*p >= u'0' && *p <= u'9' && v <= 0x80000000LL) v = v * 10 + (*p++ - u'0');
  if (negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Button infos.

void ButtonInfos::InsertSorted(ButtonInfo info) {
  // Grows by half, but by at least one place, because half of a capacity of 0 or 1 rounds down to
  // nothing: capacities run 1, 2, 3, 4, 6.
  if (items.size() == items.capacity())
    items.reserve(std::max(items.capacity() + items.capacity() / 2, items.size() + 1));
  // Stops at the first strictly greater order, so buttons with equal orders keep the sequence in
  // which their commands arrived. Adding 20 to 10, 20, 30 puts it after the existing 20.
  auto at = std::find_if(items.begin(), items.end(),
                         [&](const ButtonInfo &b) { return b.order > info.order; });
  items.insert(at, std::move(info));
}

void ButtonInfos::Release() { items.clear(); }

// Splits a placement at the underscore: "File_30" gives group "File" and order 30, and "File_"
// gives order 0. Without an underscore the whole text is the group name and the order keeps its
// default.
ToolbarPlacement ParseToolbarPlacement(const ZEL::String &text) {
  ToolbarPlacement p;
  const ULONG bar = ZEL::Find(text.c_str(), text.length(), u"_", 0);
  if (bar == ZEL::npos) {
    p.group = text;
    return p;
  }
  p.group = ZEL::String(text.c_str(), static_cast<int>(bar));
  p.order = WideAtoi(text.c_str() + bar + 1);
  return p;
}

// Groups.

ToolBarGroup::ToolBarGroup(owl::TWindow *parent, const ZEL::String &groupName,
                           const ZEL::String &groupTitle, IVEKCommand *command)
    : ToolbarRibbonGroup(parent, groupTitle.ToStdWString(), groupName.ToStdWString()),
      name(groupName),
      title(groupTitle) {
  // Each button's tooltip is its command's, asked of the frame when it shows.
  EnableTooltip(true);
  // The top bit of the mark is kept in place, so a right-aligned group holds a negative number
  // here: test for non-zero, not for greater than zero. A null command or a failed call leaves the
  // default alignment.
  if (command) {
    DWORD mark = 0;
    ZEL::String unused;
    if (SUCCEEDED(command->GetMenuTextEx(&mark, unused.Out())))
      rightAligned = static_cast<int>(mark & 0x80000000u);
  }
}

ToolBarGroup::~ToolBarGroup() { ClearGadgets(); }

void ToolBarGroup::SetupWindow() {
  ToolbarRibbonGroup::SetupWindow();
  pictureValid = false;
  // BuildGadgets may already have run before the window existed. Building again would append a
  // second set of buttons, since it inserts after the last gadget.
  if (!gadgetsBuilt) BuildGadgets();
}

void ToolBarGroup::CleanupWindow() {
  pictureValid = false;
  picture.Free();
  ToolbarRibbonGroup::CleanupWindow();
}

void ToolBarGroup::EvThemeChanged() {
  pictureValid = false;
  ToolbarRibbonGroup::EvThemeChanged();
}

owl::TRect ToolBarGroup::TileGadgets() {
  // Tiling can move gadgets, so the kept picture no longer matches them even if the size and
  // colours in its key are unchanged.
  pictureValid = false;
  return ToolbarRibbonGroup::TileGadgets();
}

// Collects what can change the group's look without a call that clears pictureValid: the
// invalidation count, client size, monitor DPI and the system colours listed below. A new outside
// influence on the drawing has to be added here, or Paint goes on copying the old picture.
ToolBarGroup::PictureKey ToolBarGroup::CurrentPictureKey(const owl::TRect &client) {
  PictureKey key;
  key.invalidations = GetInvalidateCount();
  key.width = client.Width();
  key.height = client.Height();
  key.dpi = GetMonitorDpi(GetHandle());
  const int colours[] = {COLOR_3DFACE, COLOR_BTNTEXT, COLOR_3DHILIGHT, COLOR_3DSHADOW,
                         COLOR_GRAYTEXT};
  for (size_t i = 0; i < std::size(colours); ++i) key.colours[i] = ::GetSysColor(colours[i]);
  return key;
}

// Draws through a memory picture that is rendered again when it is marked invalid or its key
// differs; otherwise the requested part is simply copied. Without a buffer the group paints
// straight to the given DC.
void ToolBarGroup::Paint(owl::TDC &dc, bool erase, owl::TRect &rect) {
  const owl::TRect client = GetClientRect();
  if (client.IsEmpty() || rect.IsEmpty()) return;
  const PictureKey key = CurrentPictureKey(client);
  HDC mem = picture.Get(dc.GetHDC(), client.Width(), client.Height());
  if (!mem) {
    // The buffer is gone: the next one starts blank.
    pictureValid = false;
    ToolbarRibbonGroup::Paint(dc, erase, rect);
    return;
  }
  if (!pictureValid || !(key == pictureKey)) {
    owl::TDC m(mem);
    // The whole client area is rendered even when a small part was asked for, because later paints
    // copy other parts of the same picture.
    owl::TRect all = client;
    ToolbarRibbonGroup::Paint(m, erase, all);
    ++pictureRenders;
    // A gadget that invalidated while painting is drawn again next time.
    pictureKey = key;
    pictureValid = true;
  }
  ::BitBlt(dc.GetHDC(), rect.left, rect.top, rect.Width(), rect.Height(), mem, rect.left, rect.top,
           SRCCOPY);
}

void ToolBarGroup::ClearGadgets() {
  while (owl::TGadget *g = FirstGadget()) delete Remove(*g);
  buttonInfos.Release();
  gadgetsBuilt = false;
}

// Makes one gadget per button info, in the sorted order. The group must be empty beforehand, as
// SetCommands ensures through ClearGadgets, because new gadgets are appended to those present.
void ToolBarGroup::BuildGadgets() {
  owl::TGadget *last = LastGadget();
  for (int i = 0; i < buttonInfos.Size(); ++i) {
    const ButtonInfo &info = buttonInfos[i];
    owl::TGadget *g;
    // The menu flags are tested before Split, so an info carrying both becomes a MenuGadget.
    if (info.flags & (ToolbarFlags::DropDown | ToolbarFlags::RightClickMenu))
      g = new MenuGadget(info, this);
    else if (info.flags & ToolbarFlags::Split)
      g = new TBSplitGadget(info, this);
    else
      g = new ButtonGadget(info);
    Insert(*g, After, last);
    last = g;
  }
  // Set before the window check, so gadgets built without a window are not built again by
  // SetupWindow. The sizing below needs a handle and is skipped until there is one.
  gadgetsBuilt = true;
  if (!GetHandle()) return;
  LayoutSession();
  owl::TSize desired;
  GetDesiredSize(desired);
  const owl::TRect r = GetWindowRect();
  // Only a shrink-wrapped dimension follows the desired size; the other keeps the window's present
  // extent.
  const int w = ShrinkWrapWidth ? desired.cx : r.Width();
  const int h = ShrinkWrapHeight ? desired.cy : r.Height();
  if (w != r.Width() || h != r.Height())
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// The menu or split gadget of the group whose drop-down is marked open.
template <class F>
void ForEachDropDown(owl::TGadgetWindow &w, F f) {
  // Visits each menu and split gadget, open or not, and passes over plain buttons. A callback that
  // cares about the open state has to test IsMenuOpen itself.
  for (owl::TGadget *g = w.FirstGadget(); g; g = w.NextGadget(*g)) {
    if (auto *m = dynamic_cast<MenuGadget *>(g))
      f(*m, m->imageSource.p, m->GetMenu());
    else if (auto *s = dynamic_cast<TBSplitGadget *>(g))
      f(*s, s->imageSource.p, s->GetMenu());
  }
}

}  // namespace

// A command chosen in a drop-down goes to the command behind the gadget marked open, together with
// the menu and the item id. The taken flag limits this to the first match; with none, the id is
// handled as an ordinary gadget command.
owl::TResult ToolBarGroup::EvCommand(uint id, HWND control, uint notifyCode) {
  bool taken = false;
  ForEachDropDown(*this, [&](auto &gadget, IVEKCommand *command, HMENU menu) {
    if (taken || !gadget.IsMenuOpen() || !command) return;
    command->DispatchCommand(7, menu, id);
    taken = true;
  });
  if (taken) return 0;
  return owl::TGadgetWindow::EvCommand(id, control, notifyCode);
}

void ToolBarGroup::EvInitMenuPopup(HMENU popup, uint, bool) {
  // Open marks are cleared on all gadgets in a pass of their own before any command is told of its
  // popup, so a mark left from an earlier menu cannot draw a later EvCommand to the wrong gadget.
  ForEachDropDown(*this, [&](auto &gadget, IVEKCommand *, HMENU) { gadget.ClearMenuOpen(); });
  ForEachDropDown(*this, [&](auto &, IVEKCommand *command, HMENU menu) {
    if (menu == popup && command) command->DispatchCommand(6, menu, static_cast<DWORD>(-1));
  });
}

owl::TResult ToolBarGroup::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) {
    // The file's own group registers on first use, after the program's static groups.
    static utl::trace::TraceGroup group(u"vektoolbar", false);
    UTL_TRACE(group, utl::trace::kLevelInfo,
              "ToolBarGroup::WindowProc " << (msg == WM_LBUTTONDOWN ? "WM_LBUTTONDOWN"
                                                                    : "WM_LBUTTONUP"));
  }
  return ZELRibbonToolbar::ToolbarRibbonGroup::WindowProc(msg, p1, p2);
}

// A click on a gadget, or during a capture, stays with the group. A click on bare background is
// passed to the parent in the parent's client coordinates, where ToolBar::EvRButtonUp opens the
// menu of groups.
void ToolBarGroup::EvRButtonUp(uint modKeys, const owl::TPoint &point) {
  if (GadgetGetCaptured() || GadgetFromPoint(point)) {
    owl::TGadgetWindow::EvRButtonUp(modKeys, point);
    return;
  }
  if (owl::TWindow *parent = GetParentO()) {
    owl::TPoint p = point;
    ::MapWindowPoints(GetHandle(), parent->GetHandle(), &p, 1);
    parent->HandleMessage(WM_RBUTTONUP, modKeys, MAKELPARAM(p.x, p.y));
  }
}

// The toolbar.

ToolBar::ToolBar(const ZEL::String &toolbarName, owl::TWindow *parent, bool captionActive,
                 bool nonClient, std::function<void()> callback)
    : ToolbarRibbonBand(parent),
      menuStrip(captionActive),
      groupMenu(owl::AutoDelete),
      frameCallback(std::move(callback)),
      captionButtonsActive(captionActive),
      nonClientHandling(nonClient),
      name(toolbarName) {
  // Clipping out the children is what lets Paint fill the area below the strip without drawing
  // over the group windows.
  Attr.Style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // A starting height until LayoutGroups computes one from its rows: a font height of 16 gives
  // 36.8 + 10, cut to 46.
  bandHeight = static_cast<int>(DefaultGuiFontHeight() * 2.3 + 10);
  Attr.H = bandHeight;
}

ToolBar::~ToolBar() { ReleaseGroups(); }

// The three lists are emptied first because their pointers lead into groupCache. Windows are
// destroyed while their group objects still exist, and only then does clearing the cache delete
// the objects.
void ToolBar::ReleaseGroups() {
  leftGroups.clear();
  rightGroups.clear();
  allGroups.clear();
  for (auto &[key, group] : groupCache)
    if (group->GetHandle()) group->Destroy();
  groupCache.clear();
}

void ToolBar::SetupWindow() {
  ToolbarRibbonBand::SetupWindow();
  menuStrip.SetWindow(GetHandle());
  menuStrip.commandWindow = ::GetAncestor(GetHandle(), GA_ROOT);
}

// Leaves the out pointer null and returns E_FAIL when there is no application. Callers test both
// the result and the pointer.
HRESULT ToolBar::UserSettings(IXMLSettings **settings) {
  *settings = nullptr;
  IVEKApplication *app = VEK::GetApplication();
  return app ? app->GetUserSettings(settings) : E_FAIL;
}

// The shown state is the top bit of the stored 32-bit value, which is the sign bit, hence the test
// for a negative number. Missing settings or a missing value count as shown.
bool ToolBar::IsGroupShown(const ZEL::String &groupName) {
  CComPtr<IXMLSettings> settings;
  if (FAILED(UserSettings(&settings.p)) || !settings) return true;
  LONG value = 0;
  if (FAILED(settings->GetInt32(groupName.AsInterface(), &value))) return true;
  return value < 0;
}

// Flips the top bit and keeps the other 31: 0x80000002 becomes 2 (hidden) and then 0x80000002
// again. A shown group with no stored value gets 0, which from then on means hidden.
void ToolBar::ToggleGroup(int index) {
  if (index < 0 || index >= static_cast<int>(allGroups.size())) return;
  const ZEL::String &key = allGroups[size_t(index)]->name;
  const bool shown = IsGroupShown(key);
  CComPtr<IXMLSettings> settings;
  if (FAILED(UserSettings(&settings.p)) || !settings) return;
  LONG value = 0;
  if (FAILED(settings->GetInt32(key.AsInterface(), &value))) value = 0;
  DWORD bits = static_cast<DWORD>(value) & 0x7FFFFFFFu;
  if (!shown) bits |= 0x80000000u;
  settings->SetInt32(key.AsInterface(), static_cast<LONG>(bits));
  // Called after the new value is stored, so that code it runs reads the changed state through
  // IsGroupShown.
  if (frameCallback) frameCallback();
}

void ToolBar::ShowGroupMenu(const owl::TPoint &screen) {
  while (groupMenu.GetMenuItemCount() > 0) groupMenu.DeleteMenu(0, MF_BYPOSITION);
  for (size_t i = 0; i < allGroups.size(); ++i) {
    const uint check = IsGroupShown(allGroups[i]->name) ? MF_CHECKED : MF_UNCHECKED;
    groupMenu.AppendMenu(MF_STRING | check, kGroupMenuFirstId + i, allGroups[i]->title.c_str());
  }
  // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed, and
  // TPM_NONOTIFY keeps the choice from also arriving as a command message. Ids are the first id
  // plus the position in allGroups, so first id + 2 toggles the third group.
  const int chosen = groupMenu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, screen, 0, GetHandle());
  const int index = chosen - kGroupMenuFirstId;
  if (chosen > 0 && index >= 0 && index < static_cast<int>(allGroups.size())) ToggleGroup(index);
}

// Returns the cached group of that name if there is one. The parent, title and command matter only
// when the group is first made; a later call with other values does not change its title or
// alignment.
ToolBarGroup *ToolBar::GetGroup(owl::TWindow *parent, const ZEL::String &groupName,
                                const ZEL::String &groupTitle, IVEKCommand *command) {
  auto it = groupCache.find(groupName);
  if (it != groupCache.end()) return it->second.get();
  auto group = std::make_unique<ToolBarGroup>(parent, groupName, groupTitle, command);
  ToolBarGroup *g = group.get();
  groupCache.emplace(groupName, std::move(group));
  return g;
}

void ToolBar::AddGroup(ToolBarGroup *group, bool rightAlignedGroup) {
  if (rightAlignedGroup) {
    rightGroups.push_back(group);
    return;
  }
  group->Attr.Style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  leftGroups.push_back(group);
}

// Rebuilds the toolbar in two steps: the commands are sorted into groups, then the groups that
// should show are built, measured and laid out. A null command, or one whose GetInfo fails, is
// passed over.
void ToolBar::SetCommands(IVEKCommand *const *first, IVEKCommand *const *last) {
  leftGroups.clear();
  rightGroups.clear();
  allGroups.clear();
  // Cached groups are emptied and hidden rather than deleted. A group that no command names any
  // more stays hidden, and a reused one starts without buttons, so nothing is inserted twice.
  for (auto &[key, group] : groupCache) {
    group->ClearGadgets();
    if (group->GetHandle()) group->ShowWindow(SW_HIDE);
  }

  for (IVEKCommand *const *c = first; c != last; ++c) {
    IVEKCommand *command = *c;
    if (!command) continue;
    DWORD flags = 0;
    VARIANT_BOOL hasImage = VARIANT_FALSE;
    IZELString *second = nullptr, *placementOut = nullptr;
    if (FAILED(command->GetInfo(&flags, &second, &placementOut, &hasImage))) {
      if (second) second->Release();
      if (placementOut) placementOut->Release();
      continue;
    }
    FromOut(second);
    const ZEL::String placement = FromOut(placementOut);
    const bool image = hasImage != VARIANT_FALSE;
    // To count, a command needs a placement and must either define a group, be a button with an
    // image, or carry TextWithImage.
    if (placement.empty() ||
        !((flags & ToolbarFlags::Definition) || (image && (flags & ToolbarFlags::Button)) ||
          (flags & ToolbarFlags::TextWithImage)))
      continue;
    const ToolbarPlacement p = ParseToolbarPlacement(placement);
    ToolBarGroup *group = nullptr;
    for (ToolBarGroup *g : allGroups)
      if (g->name == p.group) group = g;
    if (!group) {
      // The first command that names a group supplies its title and, if the group is new to the
      // cache, its alignment.
      DWORD mark = 0;
      ZEL::String menuText;
      command->GetMenuTextEx(&mark, menuText.Out());
      group = GetGroup(this, p.group, WithoutMnemonics(menuText), command);
      allGroups.push_back(group);
    }
    // A definition brings its group into being but adds no button. For the others the current
    // flags are read separately, starting from 0, and a command without the Button flag now gets
    // no button.
    if (flags & ToolbarFlags::Definition) continue;
    DWORD now = 0;
    command->GetFlags(&now);
    if (!(now & ToolbarFlags::Button)) continue;
    ButtonInfo info;
    info.command = command;
    if (now & ToolbarFlags::TextWithImage) command->GetMenuText(info.text.Out());
    info.order = p.order;
    info.flags = static_cast<int>(now);
    group->buttonInfos.InsertSorted(std::move(info));
  }

  // Which groups show, and the last shown group of each side.
  std::vector<bool> shown(allGroups.size());
  // Starting both at 0 does no harm: each is compared only with shown groups of its own side, and
  // such a group has already set it.
  size_t lastLeft = 0, lastRight = 0;
  for (size_t i = 0; i < allGroups.size(); ++i) {
    ToolBarGroup *g = allGroups[i];
    // A group whose setting says shown still stays hidden while it has no buttons.
    shown[i] = IsGroupShown(g->name) && g->buttonInfos.Size() > 0;
    if (!shown[i]) continue;
    if (g->IsRightAligned())
      lastRight = i;
    else
      lastLeft = i;
  }
  for (size_t i = 0; i < allGroups.size(); ++i) {
    if (!shown[i]) continue;
    ToolBarGroup *g = allGroups[i];
    AddGroup(g, g->IsRightAligned());
    // Create leads to SetupWindow, which builds the gadgets itself, so BuildGadgets is called
    // directly only for a group that already has its window. This has to come before the size is
    // asked for, since the buttons determine it.
    if (g->GetHandle())
      g->BuildGadgets();
    else if (GetHandle())
      g->Create();
    owl::TSize desired;
    g->GetDesiredSize(desired);
    g->Attr.W = desired.cx;
    if (g->GetHandle()) {
      g->SetWindowPos(nullptr, 0, 0, desired.cx, g->GetWindowRect().Height(),
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      g->ShowWindow(SW_SHOWNA);
    }
    // The last shown group on each side has no neighbour to be separated from.
    g->NoSeparator = i == (g->IsRightAligned() ? lastRight : lastLeft);
  }

  if (GetHandle()) {
    const owl::TRect client = GetClientRect();
    // The strip goes before the groups. LayoutGroups computes the full height including the strip,
    // so in the other order LayoutStrip would add the strip's growth to a height that already
    // holds it.
    if (StripHeight() != laidOutStripHeight) LayoutStrip(client.Width());
    LayoutGroups(client.Size(), client.Size());
  }
}

int ToolBar::StripHeight() { return stripShown ? GetMenuBarHeight(GetHandle()) : 0; }

void ToolBar::LayoutStrip(int width) {
  const int h = StripHeight();
  if (stripShown) menuStrip.Layout(RECT{0, 0, width, h});
  const int before = laidOutStripHeight;
  // Recorded first: the new height sizes the band again, which comes back here.
  laidOutStripHeight = h;
  // A negative earlier height means the strip has not been laid out yet, so the first layout does
  // not enlarge the band. Afterwards growth is added at once: a band of 80 whose strip goes from
  // 20 to 30 becomes 90. Shrinking is left to LayoutGroups.
  if (before >= 0 && h > before) SetBandHeight(bandHeight + h - before);
}

// Places groups left to right and returns the number of rows. The first row ends at leftLimit,
// where the right-aligned groups begin; further rows may use the full width. With gap 3, top 20,
// row height 50, limit 300 and width 400, groups of 100, 150 and 100 start at x 3 and 106, and the
// third, which would end at 359, wraps to x 3, y 70.
int ToolBar::FlowGroups(std::vector<GroupWndInfo> &groups, int gap, int top, int rowHeight,
                        int leftLimit, int width) {
  int x = gap, y = top, rows = 1;
  for (GroupWndInfo &info : groups) {
    owl::TRect r(x, y, x + info.width, y + rowHeight);
    if ((rows == 1 && r.right >= leftLimit) || r.right >= width) {
      r = owl::TRect(gap, y + rowHeight, gap + info.width, y + 2 * rowHeight);
      ++rows;
      y += rowHeight;
    }
    // Compared with the rectangle from the previous layout, so that LayoutGroups moves only the
    // left groups that really changed place.
    info.changed = r != info.rect;
    info.rect = r;
    x = r.right + gap;
  }
  return rows;
}

void ToolBar::LayoutGroups(const owl::TSize &, const owl::TSize &newSize) {
  // The measures are for 96 DPI and are scaled, then truncated: at 144 DPI the gap of 3 becomes 4
  // and the row height of 50 becomes 75.
  const float s = static_cast<float>(DpiX(GetMonitorDpi(GetHandle()))) / 96.0f;
  const int gap = static_cast<int>(s * 3), rowHeight = static_cast<int>(s * 50);
  const int strip = StripHeight();
  const int top = strip;
  const int width = newSize.cx;
  const auto widthOf = [](ToolBarGroup *g) {
    return g->GetHandle() ? g->GetWindowRect().Width() : g->Attr.W;
  };

  int right = width - gap;
  // Without right-aligned groups the limit is the full width; otherwise it ends up at the leftmost
  // edge of those groups.
  int leftLimit = width;
  for (ToolBarGroup *g : rightGroups) {
    const owl::TRect r(right - widthOf(g), top, right, top + rowHeight);
    g->layoutRect = r;
    if (g->GetHandle()) {
      g->SetWindowPos(nullptr, r, SWP_NOZORDER | SWP_NOACTIVATE);
      g->Invalidate();
    }
    leftLimit = std::min(leftLimit, static_cast<int>(r.left));
    right = r.left + gap;
  }

  // The left groups flow, wrapping onto further rows.
  std::vector<GroupWndInfo> infos;
  infos.reserve(leftGroups.size());
  for (ToolBarGroup *g : leftGroups) {
    if (!g) break;
    infos.push_back({g, g->layoutRect, false, widthOf(g)});
  }
  rows = FlowGroups(infos, gap, top, rowHeight, leftLimit, width);
  std::vector<ToolBarGroup *> changed;
  for (const GroupWndInfo &info : infos) {
    if (info.changed) changed.push_back(info.group);
    info.group->layoutRect = info.rect;
  }

  const int height = strip + rowHeight * rows;
  // The new rectangles are stored before this call because resizing can come back here through
  // EvSize. SetBandHeight records the height before it resizes, so the nested pass finds it equal
  // and the recursion ends.
  if (height != bandHeight) SetBandHeight(height);
  for (ToolBarGroup *g : changed) {
    if (!g->GetHandle()) continue;
    g->SetWindowPos(nullptr, g->layoutRect, SWP_NOZORDER | SWP_NOACTIVATE);
    g->Invalidate();
  }
  if (GetHandle()) Invalidate(false);
}

void ToolBar::SetBandHeight(int height) {
  bandHeight = height;
  Attr.H = height;
  // Under a layout window the height must go through the metrics, or the parent's next layout
  // would undo it. They are read first and only the height is replaced, so the band's other
  // constraints stay. With any other parent the band resizes itself.
  auto *layout = dynamic_cast<owl::TLayoutWindow *>(GetParentO());
  if (layout && layout->GetHandle()) {
    owl::TLayoutMetrics m;
    layout->GetChildLayoutMetrics(*this, m);
    m.Height.Absolute(height);
    layout->SetChildLayoutMetrics(*this, m);
    layout->Layout();
  } else if (GetHandle()) {
    const owl::TRect r = GetClientRect();
    SetWindowPos(nullptr, 0, 0, r.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (GetHandle()) Invalidate(false);
}

void ToolBar::EvSize(uint sizeType, const owl::TSize &size) {
  const owl::TSize old(GetClientRect().Width(), bandHeight);
  owl::TWindow::EvSize(sizeType, size);
  LayoutStrip(size.cx);
  LayoutGroups(old, size);
}

void ToolBar::EvPaint() {
  // Catches a strip height that changed without a size message, so the groups are moved before
  // anything is drawn.
  if (StripHeight() != laidOutStripHeight) {
    const owl::TRect client = GetClientRect();
    LayoutStrip(client.Width());
    LayoutGroups(client.Size(), client.Size());
  }
  ToolbarRibbonBand::EvPaint();
}

void ToolBar::Paint(owl::TDC &dc, bool, owl::TRect &rect) {
  const owl::TRect client = GetClientRect();
  if (client.IsEmpty()) return;
  // Below the strip the band shows only between the groups, whose windows are clipped out:
  // it is filled in place. The strip is drawn through the buffer.
  const int strip = stripShown ? std::clamp(StripHeight(), 0, int(client.Height())) : 0;
  const owl::TRect below = owl::TRect(client.left, strip, client.right, client.bottom) & rect;
  if (!below.IsEmpty()) ::FillRect(dc.GetHDC(), &below, ::GetSysColorBrush(COLOR_3DFACE));
  const owl::TRect top = owl::TRect(client.left, 0, client.right, strip) & rect;
  if (top.IsEmpty()) return;
  HDC mem = paintBuffer.Get(dc.GetHDC(), client.Width(), strip);
  if (!mem) {
    // Nothing is drawn in the strip this time. Forgetting the DC makes the next paint that gets a
    // buffer render it afresh.
    stripPictureDc = nullptr;
    return;
  }
  stripKeyNow.clear();
  stripKeyNow.insert(stripKeyNow.end(),
                     {client.Width(), strip, int64_t(::GetSysColor(COLOR_3DFACE))});
  menuStrip.AppendPictureKey(mem, stripKeyNow);
  // The DC is compared as well as the key, because a different one does not hold the picture even
  // when width, height, colour and the strip's own entries all match.
  if (mem != stripPictureDc || stripKeyNow != stripKey) {
    const RECT all{0, 0, client.Width(), strip};
    ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_3DFACE));
    menuStrip.Paint(mem);
    ++stripRenders;
    // Swapping rather than copying leaves the old vector's storage for building the next key.
    stripKey.swap(stripKeyNow);
    stripPictureDc = mem;
  }
  ::BitBlt(dc.GetHDC(), top.left, top.top, top.Width(), top.Height(), mem, top.left, top.top,
           SRCCOPY);
}

owl::TResult ToolBar::EvCommand(uint id, HWND control, uint notifyCode) {
  owl::TWindow *target = nullptr;
  // Climbs to the nearest frame window or, if there is none, to the topmost parent, and gives the
  // command to it.
  for (owl::TWindow *w = GetParentO(); w; w = w->GetParentO()) {
    target = w;
    if (dynamic_cast<owl::TFrameWindow *>(w)) break;
  }
  auto *frame = dynamic_cast<owl::TFrameWindow *>(target);
  // A frame whose command target is this band would send the command straight back, so here the
  // band handles it itself, as it does without a parent.
  if (!target || (frame && frame->GetCommandTarget() == GetHandle()))
    return owl::TWindow::EvCommand(id, control, notifyCode);
  return target->EvCommand(id, control, notifyCode);
}

void ToolBar::EvCommandEnable(owl::TCommandEnabler &enabler) {
  if (enabler.IsReceiver(GetHandle()) && GetParentO()) {
    // An enabler is accepted by the window it is addressed to, so the question is put again in the
    // parent's name and the enabled and checked answers are copied back to the caller's. If the
    // parent does not handle it, the band and then its ancestors up to the frame are asked.
    owl::TCommandEnabler readdressed(enabler.GetId(), GetParentO()->GetHandle());
    GetParentO()->EvCommandEnable(readdressed);
    if (readdressed.GetHandled()) {
      enabler.Enable(readdressed.GetEnabled());
      enabler.SetCheck(readdressed.GetCheck());
      return;
    }
  }
  owl::TWindow::EvCommandEnable(enabler);
  // A group's buttons are the frame's commands: they are enabled where their clicks go.
  for (owl::TWindow *w = GetParentO(); w && !enabler.GetHandled(); w = w->GetParentO()) {
    w->EvCommandEnable(enabler);
    if (dynamic_cast<owl::TFrameWindow *>(w)) break;
  }
}

void ToolBar::EvInitMenuPopup(HMENU, uint, bool) {}

void ToolBar::EvRButtonUp(uint, const owl::TPoint &point) {
  owl::TPoint screen = point;
  ClientToScreen(screen);
  ShowGroupMenu(screen);
}

// Decides which window gets the mouse over the strip. HTTRANSPARENT passes the point on to the
// window underneath, so sizing borders and empty strip areas are left to the frame. The icon, menu
// titles and caption buttons return non-client codes, which brings their clicks back to the band's
// EvNC handlers.
LRESULT ToolBar::StripHitTest(const owl::TPoint &client) {
  const int strip = StripHeight();
  if (!stripShown || client.y >= strip) return HTCLIENT;
  HWND frame = ::GetAncestor(GetHandle(), GA_ROOT);
  const LRESULT border =
      TopBorderHitTest(client.x, client.y, GetClientRect().Width(), frame && ::IsZoomed(frame),
                       static_cast<UINT>(DpiY(GetMonitorDpi(GetHandle()))));
  // The sizing codes from HTLEFT to HTBOTTOMRIGHT are consecutive, so one range test covers all
  // edges and corners.
  if (border >= HTLEFT && border <= HTBOTTOMRIGHT) return HTTRANSPARENT;
  switch (menuStrip.HitTest(client)) {
    case CaptionHit::Icon:
    case CaptionHit::MenuTitle:
    case CaptionHit::MaxRestore:
    case CaptionHit::Minimise:
    case CaptionHit::Close:
      return CaptionBar::ToNonClientCode(menuStrip.HitTest(client));
    default:
      return HTTRANSPARENT;
  }
}

uint ToolBar::EvNCHitTest(const owl::TPoint &screen) {
  owl::TPoint client = screen;
  ScreenToClient(client);
  if (!stripShown || client.y >= StripHeight()) return ToolbarRibbonBand::EvNCHitTest(screen);
  return static_cast<uint>(StripHitTest(client));
}

void ToolBar::EvMouseMove(uint modKeys, const owl::TPoint &point) {
  ToolbarRibbonBand::EvMouseMove(modKeys, point);
  if (!menuStrip.active) return;
  menuStrip.OnMouseMove(point);
  const int hot = menuStrip.TitleAt(point);
  // Repaints just the strip, and only when the title under the mouse changes. Leave tracking is
  // requested again each time so that EvMouseLeave can clear the highlight.
  if (hot != menuStrip.hotTitle) {
    menuStrip.hotTitle = hot;
    ZELControls::TrackMouseLeave(GetHandle());
    const owl::TRect r(0, 0, GetClientRect().Width(), StripHeight());
    InvalidateRect(r, false);
  }
}

void ToolBar::EvLButtonDown(uint modKeys, const owl::TPoint &point) {
  if (!menuStrip.OnLButtonDown(point)) ToolbarRibbonBand::EvLButtonDown(modKeys, point);
}

void ToolBar::EvMouseLeave() {
  if (!menuStrip.active) return;
  menuStrip.OnMouseLeave();
  menuStrip.hotTitle = -1;
  InvalidateRect(owl::TRect(0, 0, GetClientRect().Width(), StripHeight()), false);
}

void ToolBar::EvNCMouseMove(uint hitCode, const owl::TPoint &screen) {
  menuStrip.OnNcMouseMove(screen);
  ToolbarRibbonBand::EvNCMouseMove(hitCode, screen);
}

void ToolBar::EvNCLButtonDown(uint hitCode, const owl::TPoint &screen) {
  owl::TPoint client = screen;
  ScreenToClient(client);
  // The strip's own hit test decides here, not the system's code. These four parts bypass the base
  // handler; the icon and everything else go on to it.
  const int code = menuStrip.HitTest(client);
  if (code == CaptionHit::MenuTitle || code == CaptionHit::MaxRestore ||
      code == CaptionHit::Minimise || code == CaptionHit::Close) {
    menuStrip.OnNcLButtonDown(static_cast<int>(hitCode), screen);
    return;
  }
  ToolbarRibbonBand::EvNCLButtonDown(hitCode, screen);
}

void ToolBar::EvNCLButtonUp(uint hitCode, const owl::TPoint &screen) {
  if (!nonClientHandling) return;
  owl::TPoint client = screen;
  ScreenToClient(client);
  if (client.y >= StripHeight()) {
    ToolbarRibbonBand::EvNCLButtonUp(hitCode, screen);
    return;
  }
  // The strip takes the release in client coordinates, unlike the press, which it receives in
  // screen coordinates.
  menuStrip.OnLButtonUp(client);
}

void ToolBar::EvNCMouseLeave() {
  if (!nonClientHandling) return;
  menuStrip.hotTitle = -1;
  menuStrip.OnMouseLeave();
  InvalidateRect(owl::TRect(0, 0, GetClientRect().Width(), StripHeight()), false);
}

owl::TResult ToolBar::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  // Sent while a menu or dialog runs its own message loop; the first parameter says which, the
  // second is its window. The strip gets it directly and the base class does not see it.
  if (msg == WM_ENTERIDLE) {
    menuStrip.OnEnterIdle(static_cast<UINT>(p1), reinterpret_cast<HWND>(p2));
    return 0;
  }
  const owl::TResult r = owl::TWindow::WindowProc(msg, p1, p2);
  return msg == WM_NCMOUSELEAVE && nonClientHandling ? 1 : r;
}

}  // namespace VEKToolBar
