// A command for tests, fuzz targets and benchmarks: it answers what menu trees, menu bars
// and toolbars ask (id, path, menu text, flags, toolbar placement, image, handle and
// shortcut) from its Values, and E_NOTIMPL to every change (the five setters are
// ZELCmd::FixedTextsCommand's). A fake that needs more (recorded calls, images) derives
// from it and overrides those slots.
//
// Ownership: the stub lives in the test's scope. It is counted from 0 so that a test can see
// the references others hold (RefCount()), and a release never deletes it.
#pragma once

#include <utility>

#include "framework/commands/commands.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"

namespace fwtest {

class CommandStub : public qv::RefCounted<ATL::CComSingleThreadModel, qv::NeverDelete<0>,
                                          ZELCmd::FixedTextsCommand> {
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
    ZEL::String placement;
  };
  CommandStub() = default;
  explicit CommandStub(Values values) : v(std::move(values)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommand>(this, iid, out);
  }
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
    if (placement) v.placement.GetInterface(placement);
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
};

}  // namespace fwtest
