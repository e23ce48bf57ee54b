// The buttons of the toolbar groups, one per command: a plain or toggle button, a button
// with a drop-down menu and a split button. Each shows the command's image rendered from its
// vector artwork at the size its monitor's DPI asks for, rendering again only when that size
// changes. GUI thread.
#pragma once

#include <utility>

#include "controls/ui/monitordpi.h"
#include "controls/ui/toolbargadgets.h"
#include "controls/ui/uxgadget.h"
#include "framework/commands/commands.h"
#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"

namespace VEKToolBar {

// The command flags the toolbar reads: the command model's, and the drop-down kinds.
namespace ToolbarFlags {
inline constexpr int Button = VEKCommandFlags::OnToolbar;
inline constexpr int Definition = VEKCommandFlags::ToolbarDefinition;
inline constexpr int TextWithImage = VEKCommandFlags::ToolbarWithoutImage;
inline constexpr int Toggle = 0x100;
inline constexpr int DropDown = 0x200;
inline constexpr int SecondImage = VEKCommandFlags::SecondImage;
inline constexpr int RightAligned = VEKCommandFlags::MarkedMenuText;
inline constexpr int RightClickMenu = 0x20000;
inline constexpr int Split = 0x80000;
}  // namespace ToolbarFlags

// One button of a group.
struct ButtonInfo {
  CComPtr<IVEKCommand> command;
  ZEL::String text;  // empty unless the flags have TextWithImage
  int order = 0;
  int flags = 0;
};

// The rendered size of a design size at a DPI: lround(side × dpi / 96) − 2, at least 1.
owl::TSize SvgTargetSize(const owl::TSize &design, int dpiX, int dpiY);

// The number of live toolbar gadgets, process-wide.
class SvgToolbarInstanceCounter {
 public:
  SvgToolbarInstanceCounter() { ++count; }
  ~SvgToolbarInstanceCounter() { --count; }
  SvgToolbarInstanceCounter(const SvgToolbarInstanceCounter &) = delete;
  SvgToolbarInstanceCounter &operator=(const SvgToolbarInstanceCounter &) = delete;
  static int Count() { return count; }

 private:
  static inline int count = 0;
};

// Settings every toolbar gadget takes from its command before its base is made.
struct SvgGadgetStart {
  explicit SvgGadgetStart(const ButtonInfo &info);
  ~SvgGadgetStart();
  SvgGadgetStart(const SvgGadgetStart &) = delete;
  SvgGadgetStart &operator=(const SvgGadgetStart &) = delete;
  int id = 0;
  Gdiplus::Bitmap *image = nullptr;  // handed to the base, which owns it
  int themeKind = 2;                 // 1 "BUTTON", 2 "TOOLBAR"
  owl::TButtonTextGadget::TStyle style = owl::TButtonTextGadget::sBitmap;
  owl::TButtonGadget::TType type = owl::TButtonGadget::Command;
  HMENU emptyMenu = nullptr;  // the drop-down bases copy it
};

template <class T>
class SvgToolbarGadget : public T, public SvgToolbarInstanceCounter {
 public:
  template <class... Args>
  SvgToolbarGadget(const ButtonInfo &info, Args &&...baseArgs)
      : T(std::forward<Args>(baseArgs)...), imageSource(info.command) {
    designSize = this->ImageSize;
    hasDownImage = (info.flags & ToolbarFlags::SecondImage) != 0;
    this->SetLayoutStyle(owl::TButtonTextGadget::lTextRight, false);
    if (!info.text.empty()) this->SetText(info.text.c_str(), false);
    if (hasDownImage && info.command) {
      Gdiplus::Image *down = info.command->CloneImage(kCommandSecondImage);
      if (auto *bitmap = dynamic_cast<Gdiplus::Bitmap *>(down))
        delete this->ReplaceImage(1, bitmap);
      else
        delete down;
    }
  }
  ~SvgToolbarGadget() override {
    delete savedImage;
    delete savedDownImage;
  }

  // Renders the images anew when the monitor's DPI asks for another size; true when it did.
  bool UpdateSvgImages() {
    owl::TGadgetWindow *w = this->GetGadgetWindow();
    const ULONGLONG dpi = GetMonitorDpi(w ? w->GetHandle() : nullptr);
    const owl::TSize target = SvgTargetSize(designSize, DpiX(dpi), DpiY(dpi));
    if (target == renderedSize) return false;
    renderedSize = target;
    if (!saved) {
      savedImage = Copy(this->NormalImage);
      savedDownImage = Copy(this->DownImage);
      saved = true;
    }
    auto *provider = dynamic_cast<ToolbarSvgImageProvider *>(imageSource.p);
    Gdiplus::Bitmap *image =
        provider ? provider->GetToolbarImage(kCommandImage, target.cx, target.cy) : nullptr;
    SetImage(this->NormalImage, image ? image : Copy(savedImage));
    if (hasDownImage) {
      Gdiplus::Bitmap *down =
          provider ? provider->GetToolbarImage(kCommandSecondImage, target.cx, target.cy) : nullptr;
      SetImage(this->DownImage, down ? down : Copy(savedDownImage));
    }
    this->NormalIsVector = false;
    this->ImageSize = designSize;
    return true;
  }

  void Paint(owl::TDC &dc) override {
    UpdateSvgImages();
    T::Paint(dc);
  }

  CComPtr<IVEKCommand> imageSource;
  owl::TSize designSize{0, 0};
  owl::TSize renderedSize{0, 0};
  Gdiplus::Bitmap *savedImage = nullptr;
  Gdiplus::Bitmap *savedDownImage = nullptr;
  bool hasDownImage = false;
  bool saved = false;

 protected:
  static Gdiplus::Bitmap *Copy(Gdiplus::Bitmap *b) {
    return b ? b->Clone(0, 0, static_cast<INT>(b->GetWidth()), static_cast<INT>(b->GetHeight()),
                        b->GetPixelFormat())
             : nullptr;
  }
  static void SetImage(Gdiplus::Bitmap *&slot, Gdiplus::Bitmap *image) {
    delete slot;
    slot = image;
  }
  // Gives a drop-down base the command's theme, style and type, disabled.
  void ApplyStart(const SvgGadgetStart &s) {
    this->ThemeKind = s.themeKind;
    this->SetStyle(s.style, false);
    this->SetButtonType(s.type);
    this->SetEnabled(false);
  }
  // Fixes the gadget at its desired size plus extraWidth.
  void FixSize(int extraWidth) {
    this->SetShrinkWrap(true, true);
    owl::TSize size;
    this->GetDesiredSize(size);
    this->SetShrinkWrap(false, false);
    this->SetSize(owl::TSize(size.cx + extraWidth, size.cy));
  }
};

class ButtonGadget : public SvgToolbarGadget<UxSizableButtonGadget> {
 public:
  explicit ButtonGadget(const ButtonInfo &info) : ButtonGadget(info, SvgGadgetStart(info)) {}
  void Created() override;

 private:
  ButtonGadget(const ButtonInfo &info, const SvgGadgetStart &s);
};

// The drop-down gadgets keep whether their last drop-down was shown: the group routes the
// menu's messages to the command while it is marked open.
class MenuGadget : public SvgToolbarGadget<ZEL::UxMenuGadget> {
 public:
  MenuGadget(const ButtonInfo &info, owl::TWindow *owner)
      : MenuGadget(info, owner, SvgGadgetStart(info)) {}
  void Created() override;
  const char *GetTypeName() const override { return "UxMenuGadget"; }
  bool IsMenuOpen() const { return LastTrack != FALSE; }
  void ClearMenuOpen() { LastTrack = FALSE; }

 private:
  MenuGadget(const ButtonInfo &info, owl::TWindow *owner, const SvgGadgetStart &s);
};

class TBSplitGadget : public SvgToolbarGadget<ZEL::SplitGadget> {
 public:
  TBSplitGadget(const ButtonInfo &info, owl::TWindow *owner)
      : TBSplitGadget(info, owner, SvgGadgetStart(info)) {}
  void Created() override;
  bool IsMenuOpen() const { return LastTrack != FALSE; }
  void ClearMenuOpen() { LastTrack = FALSE; }

 private:
  TBSplitGadget(const ButtonInfo &info, owl::TWindow *owner, const SvgGadgetStart &s);
};

}  // namespace VEKToolBar
