// A stand-in command for menu trees, and the checks shared by the menu-path fuzz target and
// its bounded test: trees built from any path strings stay within the depth limit, copy,
// tidy, dump and answer lookups without fault.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/menutree.h"
#include "platform/com/unknwn.h"

namespace fwfuzz {

// A command that answers the operations menu trees ask: id, path, menu text, flags, image,
// handle and shortcut. Counted, never deleted by a release.
class FakeMenuCommand final : public IVEKCommand {
 public:
  struct Values {
    ZEL::String path;
    ZEL::String text;
    DWORD id = 0;
    DWORD flags = VEKCommandFlags::InMenus;
    DWORD handle = 0x1000;
    BYTE modifiers = 1;
    WORD key = 0;
    bool hasImage = false;
  };
  explicit FakeMenuCommand(Values values) : v(std::move(values)) {}
  virtual ~FakeMenuCommand() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommand>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP SetMenu(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SetShortcut(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetToolbarTexts(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SetTooltip(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetShortcut(DWORD *shortcut) override {
    *shortcut = DWORD(v.key) << 16 | v.modifiers;
    return S_OK;
  }
  STDMETHODIMP GetId(DWORD *id) override {
    *id = v.id;
    return S_OK;
  }
  STDMETHODIMP GetPath(IZELString **path) override {
    v.path.GetInterface(path);
    return S_OK;
  }
  STDMETHODIMP GetMenuText(IZELString **text) override {
    v.text.GetInterface(text);
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    *flags = v.flags;
    return S_OK;
  }
  STDMETHODIMP GetInfo(DWORD *flags, IZELString **second, IZELString **placement,
                       VARIANT_BOOL *hasImage) override {
    if (flags) *flags = v.flags;
    if (second) ZEL::String().GetInterface(second);
    if (placement) ZEL::String().GetInterface(placement);
    if (hasImage) *hasImage = v.hasImage ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetHandle(DWORD *handle) override {
    *handle = v.handle;
    return S_OK;
  }
  STDMETHODIMP Unregister() override { return E_NOTIMPL; }
  STDMETHODIMP GetShortcutAndHandle(BYTE *modifiers, WORD *key, WORD *handle) override {
    *modifiers = v.modifiers;
    *key = v.key;
    *handle = WORD(v.handle);
    return S_OK;
  }
  STDMETHODIMP GetOwner(DWORD, IUnknown **owner) override {
    *owner = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP ModifyFlags(DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP DispatchCommand(DWORD, void *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP_(Gdiplus::Image *) CloneImage(DWORD) override { return nullptr; }
  STDMETHODIMP SetImage(DWORD, Gdiplus::Bitmap *) override { return E_NOTIMPL; }
  STDMETHODIMP GetMenuTextEx(DWORD *mark, IZELString **text) override {
    if (mark) *mark = 0;
    return GetMenuText(text);
  }

  Values v;
  ULONG refs = 0;
};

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
      if (command.refs != 0) std::abort();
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
