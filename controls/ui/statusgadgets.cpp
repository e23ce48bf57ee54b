#include "controls/ui/statusgadgets.h"

#include "controls/ui/gdiplusbitmaps.h"
#include "controls/ui/uxtheme.h"
#include "platform/kernel/module.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "utility/guards.h"

using owl::TRect;
using owl::TSize;
using ZELLinkingUtils::UxThemeDLL;

// ---- AnimationStrip ----

AnimationStrip::AnimationStrip(owl::TResId id, int frameCount) {
  GdiplusStarter::Instance();
  Load(id, frameCount);
}

AnimationStrip::~AnimationStrip() { delete Bitmap; }

int AnimationStrip::Load(owl::TResId id, int frameCount) {
  delete Bitmap;
  Bitmap = nullptr;
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  TGdiPlusBitmapResource png(id, u"PNG", module);
  if (Gdiplus::Bitmap *b = png.GetBitmap()) {
    Bitmap = new Gdiplus::Bitmap(static_cast<INT>(b->GetWidth()), static_cast<INT>(b->GetHeight()),
                                 Gdiplus::PixelFormat32bppPARGB);
    Gdiplus::Graphics g(Bitmap);
    g.SetPageUnit(Gdiplus::UnitPixel);
    g.DrawImage(b, 0, 0, static_cast<INT>(b->GetWidth()), static_cast<INT>(b->GetHeight()));
  } else if (::FindResourceW(module, id, RT_BITMAP)) {
    Bitmap = Gdiplus::Bitmap::FromResource(module, id);
    if (Bitmap && Bitmap->GetLastStatus() != Gdiplus::Ok) {
      delete Bitmap;
      Bitmap = nullptr;
    }
  }
  const int w = Bitmap ? static_cast<int>(Bitmap->GetWidth()) : 0;
  const int h = Bitmap ? static_cast<int>(Bitmap->GetHeight()) : 0;
  FrameCount = frameCount != 0 ? frameCount : (h > 0 ? w / h : 0);
  // A count that gives no whole frame leaves the strip without frames.
  if (FrameCount < 0 || (FrameCount > 0 && w / FrameCount == 0)) FrameCount = 0;
  FrameWidth = FrameCount > 0 ? w / FrameCount : 0;
  FrameHeight = h;
  CurrentFrame = 1;
  return Bitmap ? 0 : 1;
}

Gdiplus::Bitmap *AnimationStrip::GetFrame(int frame) const {
  if (!Bitmap || FrameCount == 0) return nullptr;
  if (frame <= 0 || frame > FrameCount) frame = CurrentFrame;
  const INT x = (frame - 1) * FrameWidth;
  if (Gdiplus::Bitmap *copy =
          Bitmap->Clone(x, 0, FrameWidth, FrameHeight, Gdiplus::PixelFormat32bppPARGB))
    return copy;
  auto *out = new Gdiplus::Bitmap(FrameWidth, FrameHeight, Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Graphics g(out);
  g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
  g.DrawImage(Bitmap, Gdiplus::Rect(0, 0, FrameWidth, FrameHeight), x, 0, FrameWidth, FrameHeight,
              Gdiplus::UnitPixel);
  return out;
}

// ---- AnimatedBmpTextGadget ----

AnimatedBmpTextGadget::AnimatedBmpTextGadget(int id, owl::TResId resId, int frameCount,
                                             TStyle style, uint numChars)
    : UxCustomButtonGadget(id, resId, style, Command, true, Up, numChars) {
  Strip = std::make_unique<AnimationStrip>(resId, frameCount);
  UpdateImageSize();
}

AnimatedBmpTextGadget::~AnimatedBmpTextGadget() = default;

TSize AnimatedBmpTextGadget::GetStripFrameSize(TSize image) {
  const int n = image.cy > 0 ? image.cx / image.cy : 0;
  if (n < 2) return image;
  return TSize(image.cx / n, image.cy);
}

void AnimatedBmpTextGadget::UpdateImageSize() {
  if (Strip) {
    ImageSize = TSize(Strip->FrameWidth, Strip->FrameHeight);
  } else if (NormalImage) {
    ImageSize = GetStripFrameSize(TSize(static_cast<int>(NormalImage->GetWidth()),
                                        static_cast<int>(NormalImage->GetHeight())));
  }
}

int AnimatedBmpTextGadget::SetAnimation(owl::TResId resId, int frameCount) {
  const bool wasAnimating = Animating;
  Animating = false;
  if (!Strip)
    Strip = std::make_unique<AnimationStrip>(resId, frameCount);
  else
    Strip->Load(resId, frameCount);
  if (Strip->FrameCount > 0) Strip->CurrentFrame = 1;
  ImageSize = TSize(Strip->FrameWidth, Strip->FrameHeight);
  Gdiplus::Bitmap *frame = Strip->GetFrame(Strip->CurrentFrame);
  if (!frame) return 1;
  delete ReplaceImage(0, frame);
  if (Window) SetBounds(Bounds);
  Invalidate();
  if (wasAnimating) Animating = true;
  return 0;
}

void AnimatedBmpTextGadget::Created() {
  UxCustomButtonGadget::Created();
  const TSize before = ImageSize;
  if (Strip) {
    delete NormalImage;
    NormalImage = Strip->GetFrame(Strip->CurrentFrame);
  }
  NormalIsVector = false;
  NormalSx = NormalSy = 0;
  UpdateImageSize();
  ShowNewImage(before);
  if (auto *timer = dynamic_cast<IGadgetWinTimer *>(Window))
    TimerSlot = timer->AddTimerCallback([this] { NextFrame(); });
}

void AnimatedBmpTextGadget::Removed() {
  auto *timer = dynamic_cast<IGadgetWinTimer *>(Window);
  UxCustomButtonGadget::Removed();
  if (TimerSlot != -1 && timer) timer->RemoveTimerCallback(TimerSlot);
  TimerSlot = -1;
}

void AnimatedBmpTextGadget::NextFrame() {
  if (!Animating || !Strip) return;
  const int c = Strip->CurrentFrame, n = Strip->FrameCount;
  const int next = c < n ? c + 1 : 1;
  if (next <= n) Strip->CurrentFrame = next;
  if (Gdiplus::Bitmap *frame = Strip->GetFrame(Strip->CurrentFrame)) {
    delete NormalImage;
    NormalImage = frame;
  }
  ImageSize = TSize(Strip->FrameWidth, Strip->FrameHeight);
  if (Window) {
    TRect inner, text, image;
    GetInnerRect(inner);
    LayoutFace(inner, text, image);
    InvalidateRect(image, false);
  }
}

bool AnimatedBmpTextGadget::StripSource(Gdiplus::Bitmap *&image, Gdiplus::Rect &source) {
  if (!Strip || !Strip->Bitmap) return false;
  image = Strip->Bitmap;
  const int f = Strip->CurrentFrame;
  source = Strip->FrameCount > 0 ? Gdiplus::Rect((f - 1) * Strip->FrameWidth, 0, Strip->FrameWidth,
                                                 Strip->FrameHeight)
                                 : Gdiplus::Rect(0, 0, 0, 0);
  return true;
}

// ---- Size grip and separator ----

namespace {

// Draws part of the "STATUS" theme over the gadget; false without a theme.
bool PaintStatusPart(owl::TGadget &gadget, owl::TDC &dc, int part) {
  owl::TGadgetWindow *w = gadget.GetGadgetWindow();
  if (!ZEL::VisualStylesVersion() || !w || !w->GetHandle()) return false;
  HTHEME theme = UxThemeDLL::OpenThemeData(w->GetHandle(), u"STATUS");
  if (!theme) return false;
  const TRect r(0, 0, gadget.GetBounds().Width(), gadget.GetBounds().Height());
  UxThemeDLL::DrawThemeBackground(theme, dc.GetHDC(), part, 0, &r);
  UxThemeDLL::CloseThemeData(theme);
  return true;
}

}  // namespace

void UxSizeGripGadget::Paint(owl::TDC &dc) {
  if (!PaintStatusPart(*this, dc, 3)) owl::TSizeGripGadget::Paint(dc);
}

UxStatusBarSeparator::UxStatusBarSeparator(const TSize &size) : owl::TGadget(0, None) {
  SetEnabled(false);
  SetShrinkWrap(false, false);
  Bounds = TRect(0, 0, size.cx, size.cy);
}

void UxStatusBarSeparator::Inserted() {
  owl::TGadget::Inserted();
  SetBorderStyle(None);
}

void UxStatusBarSeparator::Paint(owl::TDC &dc) {
  if (!PaintStatusPart(*this, dc, 1)) owl::TGadget::Paint(dc);
}

// ---- ProgressGadget ----

ProgressBar::ProgressBar(owl::TWindow *owner, ProgressParameters *parameters)
    : owl::TGauge(owner, u"", 32763, 0, 0, 0, 0, false, 1), Owner(owner), Parameters(parameters) {}

void ProgressBar::Paint(owl::TDC &dc, bool erase, TRect &rect) {
  HFONT font = Owner ? reinterpret_cast<HFONT>(Owner->SendMessage(WM_GETFONT)) : nullptr;
  HGDIOBJ old = font ? ::SelectObject(dc.GetHDC(), font) : nullptr;
  if (Parameters) {
    SetRange(0, Parameters->Maximum);
    SetValue(Parameters->Value);
  }
  owl::TGauge::Paint(dc, erase, rect);
  // A 1-pixel frame in the 3D face colour in place of the sunken border.
  TRect client = GetClientRect();
  HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
  ::FrameRect(dc.GetHDC(), &client, face);
  ::DeleteObject(face);
  if (old) ::SelectObject(dc.GetHDC(), old);
}

namespace {

ProgressBar *MakeBar(owl::TWindow &owner) {
  auto *bar = new ProgressBar(&owner, nullptr);
  HFONT font = reinterpret_cast<HFONT>(owner.GetHandle() ? owner.SendMessage(WM_GETFONT) : 0);
  if (auto *gw = dynamic_cast<owl::TGadgetWindow *>(&owner)) font = gw->GetFont().GetHandle();
  if (font) {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    bar->Attr.W = tm.tmAveCharWidth * bar->WidthInChars;
    bar->Attr.H = tm.tmHeight + 2;
  }
  return bar;
}

}  // namespace

ProgressGadget::ProgressGadget(owl::TWindow &owner)
    : owl::TControlGadget(*MakeBar(owner), Recessed) {
  Bar = static_cast<ProgressBar *>(Control);
  Parameters(0).Fourth = true;
  Bar->SetParameters(&Parameters(0));
  SetShrinkWrap(true, true);
}

ProgressGadget::~ProgressGadget() = default;

ProgressParameters &ProgressGadget::Parameters(size_t index) {
  while (Records.size() <= index) {
    if (Records.size() == Records.capacity()) Records.reserve(Records.capacity() + 8);
    Records.push_back(std::make_unique<ProgressParameters>());
  }
  return *Records[index];
}

void ProgressGadget::SetBounds(const TRect &rect) {
  owl::TControlGadget::SetBounds(rect);
  if (!Bar->GetHandle()) return;
  TRect inner;
  GetInnerRect(inner);
  ::SetWindowPos(Bar->GetHandle(), nullptr, rect.left + inner.left, rect.top + inner.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProgressGadget::SetValue(int value) {
  ProgressParameters &p = Parameters(0);
  if (p.Value != value) p.Changed = true;
  p.Value = value;
  if (Hold) return;
  if (p.Changed && Bar->GetHandle()) ::InvalidateRect(Bar->GetHandle(), nullptr, FALSE);
}
