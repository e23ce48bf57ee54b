// The document buttons of the document status bar: one per open document, with the
// document's image and name, a small close image at the right end while the mouse is over it
// and a right-button menu of the document commands; and the button that lists all documents.
// GUI thread.
#pragma once

#include <memory>

#include "controls/ui/statusgadgets.h"
#include "framework/commands/commands.h"
#include "platform/com/atlbase.h"
#include "platform/owl/menus/menu.h"

namespace ZELControls {

// PNG resources of the close image's looks.
inline constexpr int kCloseImageNormal = 93;
inline constexpr int kCloseImagePressed = 94;
inline constexpr int kCloseImageHot = 95;

class DocumentGadget : public AnimatedBmpTextGadget {
 public:
  enum TCloseState { CloseHidden = 0, CloseNormal = 1, ClosePressed = 2, CloseHot = 3 };

  // The menu is copied; the gadget's id is the command's handle.
  DocumentGadget(HMENU menu, IVEKCommand *command, owl::TResId glyph);
  ~DocumentGadget() override;

  void SetEnabled(bool enabled) override { owl::TGadget::SetEnabled(enabled); }
  void Created() override;
  void Paint(owl::TDC &dc) override;
  void MouseEnter(uint modKeys, const owl::TPoint &point) override;
  void MouseLeave(uint modKeys, const owl::TPoint &point) override;
  void LButtonDown(uint modKeys, const owl::TPoint &point) override;
  void RButtonDown(uint modKeys, const owl::TPoint &point) override;
  void LButtonUp(uint modKeys, const owl::TPoint &point) override;
  const char *GetTypeName() const override { return "DocumentGadget"; }

  // Loads the close image of a state at the window's DPI (none for state 0); true when an
  // image now exists.
  bool LoadCloseImage(int state);
  // The bar's mouse move, in gadget coordinates: the close image turns hot inside its
  // rectangle and back outside; true when the state changed.
  bool OnBarMouseMove(const owl::TPoint &point, bool buttonHeld);
  // Lays out the image, text and close rectangles inside the inner rectangle.
  void LayoutRects(owl::TRect &imageRect, owl::TRect &textRect);

  IVEKCommand *GetCommand() const { return command.p; }
  HMENU GetMenu() const { return menu ? menu->GetHandle() : nullptr; }
  int GetCloseState() const { return closeState; }
  Gdiplus::Bitmap *GetCloseImage() const { return closeImage.get(); }
  const owl::TRect &GetCloseRect() const { return closeRect; }
  const owl::TPoint &GetLastPoint() const { return lastPoint; }

  bool menuOpen = false;
  // Post the close click to the status bar itself instead of its parent.
  bool notifyOwnWindow = false;

 private:
  void SetCloseState(int state);
  bool InCloseRect(const owl::TPoint &point) const;

  CComPtr<IVEKCommand> command;
  std::unique_ptr<owl::TPopupMenu> menu;
  owl::TPoint lastPoint;
  std::unique_ptr<Gdiplus::Bitmap> closeImage;
  int closeState = CloseHidden;
  owl::TRect closeRect;
};

class ShowAllDocumentsGadget : public UxSizableButtonGadget {
 public:
  using UxSizableButtonGadget::UxSizableButtonGadget;
  void SetEnabled(bool enabled) override { owl::TGadget::SetEnabled(enabled); }
  void Created() override;
  const char *GetTypeName() const override { return "ShowAllDocumentsGadget"; }
};

}  // namespace ZELControls
