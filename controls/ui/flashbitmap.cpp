#include "controls/ui/flashbitmap.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "platform/owl/app/module.h"

namespace ZELControls {

const int FadePercentTable[36] = {0,  5,  10, 15, 20, 25, 30, 35, 40, 45, 50, 55,
                                  60, 65, 70, 75, 80, 85, 90, 85, 80, 75, 70, 65,
                                  60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10, 5};

FlashingBitmapControl::FlashingBitmapControl(owl::TWindow *parent, int id, int resId,
                                             owl::TModule *module)
    : owl::TStatic(parent, id, u"", 0, 0, 0, 0, 0, module), ResId(resId) {
  // The gadget draws the frames; the window, which only keeps the timer, stays hidden so
  // that it does not paint over them.
  Attr.Style &= ~WS_VISIBLE;
}

FlashingBitmapControl::~FlashingBitmapControl() = default;

int FlashingBitmapControl::Fade(int c, int ref, int percent) {
  const double v = c + (ref - c) * static_cast<double>(percent) / 100.0;
  return std::clamp(static_cast<int>(v), 0, 255);
}

owl::TSize FlashingBitmapControl::GetCelSize() {
  if (!CelsBuilt) {
    HINSTANCE module = GetModule() ? GetModule()->GetHandle() : ::GetModuleHandleW(nullptr);
    Cels.reset();
    if (::FindResourceW(module, MAKEINTRESOURCEW(ResId), RT_BITMAP)) {
      owl::TDib dib(module, owl::TResId(ResId));
      dib.MapUIColors(owl::TDib::MapFace | owl::TDib::MapText | owl::TDib::MapShadow |
                      owl::TDib::MapHighlight);
      Cels = std::make_unique<owl::TCelArray>(new owl::TBitmap(dib), 1);
    }
    CelsBuilt = true;
  }
  return Cels ? Cels->CelSize() : owl::TSize(0, 0);
}

void FlashingBitmapControl::BuildFrames(owl::TDC &dc, const owl::TRect &rect) {
  FramesBuilt = true;
  if (!Cels || Cels->NumCels() < 1) return;
  const owl::TSize size = Cels->CelSize();
  if (size.cx <= 0 || size.cy <= 0) return;
  HDC screen = dc.GetHDC();
  HDC cel = ::CreateCompatibleDC(screen);
  HGDIOBJ oldCel = ::SelectObject(cel, Cels->GetBitmap()->GetHandle());
  const owl::TRect cel0 = Cels->CelRect(0);
  const COLORREF transparent = ::GetPixel(cel, cel0.left, cel0.top);
  HDC frame = ::CreateCompatibleDC(screen);
  for (int f : FadePercentTable) {
    HBITMAP bm = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
    if (!bm) continue;
    HGDIOBJ old = ::SelectObject(frame, bm);
    ::BitBlt(frame, 0, 0, size.cx, size.cy, screen, rect.left, rect.top, SRCCOPY);
    ::TransparentBlt(frame, 0, 0, size.cx, size.cy, cel, cel0.left, cel0.top, size.cx, size.cy,
                     transparent);
    ::SelectObject(frame, old);
    BITMAP info{};
    ::GetObjectW(bm, sizeof info, &info);
    if (info.bmBitsPixel == 32) {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      bi.bmiHeader.biWidth = size.cx;
      bi.bmiHeader.biHeight = size.cy;  // bottom-up: the first pixel is the bottom-left one
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      std::vector<uint32_t> px(static_cast<size_t>(size.cx) * size.cy);
      if (::GetDIBits(frame, bm, 0, size.cy, px.data(), &bi, DIB_RGB_COLORS) == size.cy) {
        const uint32_t ref = px[0];
        for (uint32_t &p : px) {
          uint32_t out = p & 0xFF000000u;
          for (int shift = 0; shift < 24; shift += 8)
            out |= static_cast<uint32_t>(Fade((p >> shift) & 0xFF, (ref >> shift) & 0xFF, f))
                   << shift;
          p = out;
        }
        ::SetDIBits(frame, bm, 0, size.cy, px.data(), &bi, DIB_RGB_COLORS);
        owl::TBitmap image(bm, owl::NoAutoDelete);
        Cels->Add(image);
      }
    }
    ::DeleteObject(bm);
  }
  ::DeleteDC(frame);
  ::SelectObject(cel, oldCel);
  ::DeleteDC(cel);
}

void FlashingBitmapControl::PaintFrame(owl::TDC &dc, const owl::TRect &rect) {
  if (FrameIndex < 0 || FrameIndex > 35) {
    FrameIndex = -1;
    // Not flashing: the 30 ms ticks stop too.
    if (Handle) ::KillTimer(Handle, TimerId);
    return;
  }
  GetCelSize();
  if (!FramesBuilt) BuildFrames(dc, rect);
  if (Cels && FrameIndex + 1 < Cels->NumCels())
    Cels->BitBlt(FrameIndex + 1, dc, rect.left, rect.top);
  FrameIndex = FrameIndex == 35 ? 0 : FrameIndex + 1;
  if (Handle) ::SetTimer(Handle, TimerId, TimerMs, nullptr);
}

void FlashingBitmapControl::EvPaint() {
  PAINTSTRUCT ps;
  ::BeginPaint(Handle, &ps);
  ::EndPaint(Handle, &ps);
}

void FlashingBitmapControl::EvTimer(uint) { Refresh(); }

}  // namespace ZELControls
