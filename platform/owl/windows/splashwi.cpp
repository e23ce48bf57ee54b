#include "platform/owl/windows/splashwi.h"

#include <algorithm>

#include "platform/owl/gdi/dc.h"

namespace owl {

namespace {
constexpr UINT_PTR kTimeOutTimer = 1;
constexpr int kStaticHeight = 20;
constexpr int kGaugeHeight = 16;
}  // namespace

TSplashWindow::TSplashWindow(const TDib &dib, int width, int height, int style, uint timeOut,
                             LPCWSTR title, TModule *module)
    : Dib(dib), Style(static_cast<uint>(style)), TimeOut(timeOut) {
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(nullptr, title, module);
  if (!Dib.IsOK()) throw TXOwl(u"The splash window needs a picture");
  Attr.Style = WS_POPUP | WS_BORDER;
  Attr.ExStyle |= WS_EX_TOPMOST;
  PictureSize =
      (HasStyle(ShrinkToFit) || width <= 0 || height <= 0) ? Dib.Size() : TSize(width, height);
  int extra = (HasStyle(MakeStatic) ? kStaticHeight : 0) + (HasStyle(MakeGauge) ? kGaugeHeight : 0);
  Attr.W = PictureSize.cx + 2 * ::GetSystemMetrics(SM_CXBORDER);
  Attr.H = PictureSize.cy + extra + 2 * ::GetSystemMetrics(SM_CYBORDER);
  // Centred on the primary monitor.
  Attr.X = (::GetSystemMetrics(SM_CXSCREEN) - Attr.W) / 2;
  Attr.Y = (::GetSystemMetrics(SM_CYSCREEN) - Attr.H) / 2;
  int y = PictureSize.cy;
  if (HasStyle(MakeStatic)) {
    Static = new TStatic(this, IDC_SPLASHSTATIC, u"", 0, y, PictureSize.cx, kStaticHeight);
    Static->Attr.Style |= SS_CENTER;
    y += kStaticHeight;
  }
  if (HasStyle(MakeGauge)) {
    Gauge = new TGauge(this, u"%d%%", IDC_SPLASHGAUGE, 0, y, PictureSize.cx, kGaugeHeight);
    Gauge->SetRange(0, 100);
  }
}

TSplashWindow::~TSplashWindow() = default;

void TSplashWindow::SetupWindow() {
  TLayoutWindow::SetupWindow();
  Picture = std::make_unique<TBitmap>(Dib);
  if (TimeOut) SetTimer(kTimeOutTimer, TimeOut);
  if (HasStyle(CaptureMouse)) SetCapture();
}

void TSplashWindow::CleanupWindow() {
  if (TimeOut) KillTimer(kTimeOutTimer);
  if (HasStyle(CaptureMouse) && ::GetCapture() == Handle) ReleaseCapture();
  TLayoutWindow::CleanupWindow();
}

void TSplashWindow::SetText(LPCWSTR text) {
  if (!Static) return;
  Static->SetText(text);
  if (Static->GetHandle()) Static->UpdateWindow();
}

void TSplashWindow::SetPercentDone(int percent) {
  if (!Gauge) return;
  Gauge->SetValue(std::clamp(percent, 0, 100));
  if (Gauge->GetHandle()) Gauge->UpdateWindow();
}

void TSplashWindow::Paint(TDC &dc, bool, TRect &) {
  if (!Picture) return;
  TMemoryDC mem(dc);
  mem.SelectObject(*Picture);
  TSize s = Dib.Size();
  if (s == PictureSize)
    dc.BitBlt(0, 0, s.cx, s.cy, mem, 0, 0);
  else
    ::StretchBlt(dc, 0, 0, PictureSize.cx, PictureSize.cy, mem, 0, 0, s.cx, s.cy, SRCCOPY);
}

void TSplashWindow::EvLButtonDown(uint modKeys, const TPoint &point) {
  if (HasStyle(CaptureMouse)) {
    CloseWindow();
    return;
  }
  TLayoutWindow::EvLButtonDown(modKeys, point);
}

void TSplashWindow::EvTimer(uint timerId) {
  if (timerId == kTimeOutTimer) {
    KillTimer(kTimeOutTimer);
    CloseWindow();
    return;
  }
  TLayoutWindow::EvTimer(timerId);
}

DEFINE_RESPONSE_TABLE1(TSplashWindow, TLayoutWindow)
END_RESPONSE_TABLE;

}  // namespace owl
