// The caption bar with the top-level titles of a menu tree: the titles are drawn between the
// window icon and the caption buttons, open their drop-downs with the menu tracker and let
// the user slide from one open drop-down to the next.
#pragma once

#include <string>
#include <vector>

#include "framework/commands/menutree.h"
#include "vekexe/captionbar.h"

struct MenuTitle {
  ZEL::String text;
  RECT rect{};       // in bar coordinates; empty when the title did not fit
  int position = 0;  // of the submenu in the menu
};

class MenuBar : public CaptionBar {
 public:
  MenuBar(HWND window, bool active, bool drawTitles, bool nonClient, bool dockOrFloatShown,
          bool dockGlyph, bool minimiseShown);

  int HitTest(POINT point) override;
  // Lays the titles out from `left` (their rectangles), then draws them.
  void DrawMenuTitles(HDC dc, int left) override;
  // Sets the titles' rectangles as drawing them from `left` on dc would.
  void LayoutTitles(HDC dc, int left);
  void AppendPictureKey(HDC dc, std::vector<int64_t> &key) override;
  // With titles drawn, the caption text takes the room right of the last title that fit,
  // centred there.
  int CaptionTextLeft(int afterIcon) const override;
  UINT CaptionTextAlignment() const override;

  void SetMenu(const Menu &tree, HMENU menu, HWND owner);
  void ClearTitles();
  // The first title containing the point, or −1.
  int TitleAt(POINT point) const;
  bool OnLButtonDown(POINT point);
  bool OnNcLButtonDown(int hitCode, POINT screen);
  void OnNcMouseMoveTitles(POINT screen);
  void OnEnterIdle(UINT reason, HWND window);
  // Opens title p's drop-down and returns when it closes.
  void TrackTitle(int p);
  // Appends one node of a menu tree to a Windows menu.
  static void BuildWindowsMenu(HMENU menu, const MenuItem &item);
  // Whether BuildWindowsMenu makes an item of the node (a shown or empty submenu or entry).
  static bool AddsWindowsMenuItem(const MenuItem &item);

  // The outline of a menu bar, a line for each drop-down as the keyboard walks it: its title,
  // ": ", then its items, each ended by "|": "-" a separator, ">" before a submenu's title (its
  // items follow in "[" and "]"), every text as the item shows it (mnemonic '&' and the tab
  // before its key kept).
  static std::vector<std::u16string> Outline(HMENU bar);

  // The title whose drop-down is open, −1 when none (one for the process).
  static int OpenTitle();

  // The keyboard path, for the host's WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP and WM_SYSCHAR:
  // Alt or F10 alone selects the first title; Left and Right move, Down or Enter opens, Esc
  // or Alt leaves; Alt with a letter opens the title of that '&' mnemonic. True when taken.
  bool OnMenuKey(UINT message, WPARAM key);
  // The title of the mnemonic character, or −1.
  int TitleOfMnemonic(WCHAR c) const;
  // The title selected from the keyboard, −1 when none.
  int keyboardTitle = -1;

  HMENU menu = nullptr;
  HWND menuOwner = nullptr;
  std::vector<MenuTitle> titles;
  int hotTitle = -1;
  bool drawTitles;

 private:
  void SelectKeyboardTitle(int t);
  bool altAlone = false;
};
