// Gadgets of the status bars: an animated button whose image is one frame of a strip, the
// themed size grip and pane separator, and a gauge shown as a control gadget. GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/ui/uxgadget.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/gadgets/gadget.h"

// The timer a gadget window offers its gadgets: callbacks registered under a slot run on the
// window's 100 ms tick until their slot is removed. Windows that offer it derive from it.
class IGadgetWinTimer {
 public:
  virtual int AddTimerCallback(std::function<void()> callback) = 0;
  virtual void RemoveTimerCallback(int slot) = 0;

 protected:
  ~IGadgetWinTimer() = default;
};

// All frames of an animation side by side, left to right.
class AnimationStrip {
 public:
  AnimationStrip(owl::TResId id, int frameCount);
  ~AnimationStrip();
  AnimationStrip(const AnimationStrip &) = delete;
  AnimationStrip &operator=(const AnimationStrip &) = delete;

  // The "PNG" resource of the program (as 32-bit premultiplied ARGB), else its bitmap
  // resource. A frame count of 0 takes width / height square frames. 0 when a bitmap loaded.
  int Load(owl::TResId id, int frameCount);
  // A new 32-bit premultiplied ARGB copy of the frame (1-based; 0 or past the count means
  // the current frame), or null without frames.
  Gdiplus::Bitmap *GetFrame(int frame) const;

  Gdiplus::Bitmap *Bitmap = nullptr;
  int FrameCount = 0;
  int CurrentFrame = 1;
  int FrameWidth = 0;
  int FrameHeight = 0;
};

class AnimatedBmpTextGadget : public UxCustomButtonGadget {
 public:
  // Loads the strip of frameCount frames (0: square frames) before insertion.
  AnimatedBmpTextGadget(int id, owl::TResId resId, int frameCount = 1, TStyle style = sBitmap,
                        uint numChars = 0);
  ~AnimatedBmpTextGadget() override;

  // 0, or 1 when no frame results (the old image stays and animating stays cleared).
  int SetAnimation(owl::TResId resId, int frameCount);
  // The next frame on the window's timer while animating; after the last comes the first.
  virtual void NextFrame();

  void Created() override;
  void Removed() override;
  void UpdateImageSize() override;
  LPCWSTR GetGadgetClassName() const override { return u"AnimatedBmpTextGadget"; }
  const char *GetTypeName() const override { return "AnimatedBmpTextGadget"; }

  AnimationStrip *GetStrip() const { return Strip.get(); }
  int GetTimerSlot() const { return TimerSlot; }
  // Owners set it after loading a strip.
  bool Animating = false;

  // One frame of an image read as a strip of square frames: width / n by height, n = width /
  // height, or the whole image when n is below 2.
  static owl::TSize GetStripFrameSize(owl::TSize image);

 protected:
  bool StripSource(Gdiplus::Bitmap *&image, Gdiplus::Rect &source) override;

 private:
  std::unique_ptr<AnimationStrip> Strip;
  int TimerSlot = -1;
};

// The size grip drawn with the "STATUS" theme's gripper (part 3).
class UxSizeGripGadget : public owl::TSizeGripGadget {
 public:
  using owl::TSizeGripGadget::TSizeGripGadget;
  void Paint(owl::TDC &dc) override;
};

// A fixed-size, disabled pane (part 1 of "STATUS") between other gadgets; it keeps no border.
class UxStatusBarSeparator : public owl::TGadget {
 public:
  explicit UxStatusBarSeparator(const owl::TSize &size);
  void Inserted() override;
  void Paint(owl::TDC &dc) override;
};

struct ProgressParameters {
  double Step = 1.0;
  int Maximum = 100;
  int Value = 0;
  int Mode = 3;
  int Reserved[2] = {0, 0};
  std::unique_ptr<char[]> Buffers[3];
  bool First = false;
  bool Changed = true;
  bool ModeChanged = true;
  bool Fourth = false;
};

class ProgressGadget;

// The gauge of a progress gadget: it draws the maximum and value of its record in a 1-pixel
// 3D-face frame.
class ProgressBar : public owl::TGauge {
 public:
  ProgressBar(owl::TWindow *owner, ProgressParameters *parameters);
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void SetParameters(ProgressParameters *p) { Parameters = p; }
  int WidthInChars = 10;

 private:
  owl::TWindow *Owner;
  ProgressParameters *Parameters;
};

class ProgressGadget : public owl::TControlGadget {
 public:
  explicit ProgressGadget(owl::TWindow &owner);
  ~ProgressGadget() override;

  void SetBounds(const owl::TRect &rect) override;
  // Stores the value; repaints the bar (unless held) once the record was ever changed.
  void SetValue(int value);
  // Record index, made when missing (capacity grows by 8).
  ProgressParameters &Parameters(size_t index = 0);
  ProgressBar &GetBar() { return *Bar; }
  virtual void SetGadgetSize(const owl::TSize &size) { SetSize(size); }
  bool Hold = false;

 private:
  ProgressBar *Bar;
  std::vector<std::unique_ptr<ProgressParameters>> Records;
};
