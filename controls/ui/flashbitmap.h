// A small bitmap that flashes: it fades toward the colour behind it and back in 36 frames
// of 30 ms while its frame index is not -1. The control is always drawn through its gadget
// form, CustomGadget<FlashingBitmapControl>, which owns it. GUI thread.
#pragma once

#include <memory>
#include <utility>

#include "platform/owl/controls/control.h"
#include "platform/owl/gadgets/gadget.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/menus/uihelper.h"

namespace ZELControls {

// The fade of each frame, in percent toward the reference colour.
extern const int FadePercentTable[36];

class FlashingBitmapControl : public owl::TStatic {
 public:
  static constexpr UINT TimerId = 1;
  static constexpr UINT TimerMs = 30;

  FlashingBitmapControl(owl::TWindow *parent, int id, int resId, owl::TModule *module = nullptr);
  ~FlashingBitmapControl() override;

  // -1 not flashing; 0..35 the next fade frame. Owners set 0 to start and -1 to stop, then
  // invalidate the gadget.
  int GetFrameIndex() const { return FrameIndex; }
  void SetFrameIndex(int index) { FrameIndex = index; }

  // Makes the shown frame be repainted.
  virtual void Refresh() = 0;
  // The size of one cel (the bitmap's), loading the bitmap with the system's interface
  // colours on first use; (0, 0) when the resource is missing.
  virtual owl::TSize GetCelSize();
  // Draws the current frame at the rectangle's top-left corner and moves to the next one;
  // builds the fade frames from what the DC shows there at the first flashing paint. With
  // the index at -1 it draws nothing and stops the timer.
  void PaintFrame(owl::TDC &dc, const owl::TRect &rect);

  // One channel moved toward the reference: c + (ref - c) x f / 100, truncated, 0..255.
  static int Fade(int c, int ref, int percent);
  int CelCount() const { return Cels ? Cels->NumCels() : 0; }

 protected:
  void EvPaint() override;
  void EvTimer(uint timerId) override;

 private:
  void BuildFrames(owl::TDC &dc, const owl::TRect &rect);

  int FrameIndex = -1;
  bool CelsBuilt = false;
  bool FramesBuilt = false;
  int ResId;
  std::unique_ptr<owl::TCelArray> Cels;
};

// A control laid out as a gadget with a recessed border; the gadget owns the control and
// implements its Refresh by invalidating its inner rectangle without erasing.
template <class T>
class CustomGadget : public owl::TGadget {
 public:
  // The control is built with (parent, id, further arguments).
  template <class... A>
  CustomGadget(owl::TWindow *parent, int id, A &&...args)
      : owl::TGadget(id, Recessed), Ctl(new Control(*this, parent, id, std::forward<A>(args)...)) {}

  T &GetControl() { return *Ctl; }

  void GetDesiredSize(owl::TSize &size) override {
    owl::TGadget::GetDesiredSize(size);
    owl::TSize cel = Ctl->GetCelSize();
    size.cx += cel.cx;
    size.cy += cel.cy;
  }
  void SetBounds(const owl::TRect &rect) override {
    owl::TGadget::SetBounds(rect);
    if (!Ctl->GetHandle()) return;
    owl::TRect inner;
    GetInnerRect(inner);
    ::SetWindowPos(Ctl->GetHandle(), nullptr, rect.left + inner.left, rect.top + inner.top,
                   inner.Width(), inner.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
  }
  void Created() override {
    owl::TGadget::Created();
    if (!Ctl->GetHandle() && Window && Window->GetHandle()) Ctl->Create();
    SetBounds(Bounds);
  }
  void Paint(owl::TDC &dc) override {
    owl::TGadget::Paint(dc);
    owl::TRect inner;
    GetInnerRect(inner);
    Ctl->PaintFrame(dc, inner);
  }
  void Refresh() {
    owl::TRect inner;
    GetInnerRect(inner);
    InvalidateRect(inner, false);
  }

 private:
  struct Control : T {
    template <class... A>
    Control(CustomGadget &g, A &&...args) : T(std::forward<A>(args)...), Gadget(g) {}
    void Refresh() override { Gadget.Refresh(); }
    CustomGadget &Gadget;
  };
  std::unique_ptr<Control> Ctl;
};

}  // namespace ZELControls
