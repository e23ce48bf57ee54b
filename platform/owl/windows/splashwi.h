// TSplashWindow: a borderless start-up window showing a picture, optionally with a line of
// text and a progress gauge under it. It closes itself after a time-out, or at a click when
// it captures the mouse.
#pragma once

#include <memory>

#include "platform/owl/controls/commctrl.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "platform/owl/windows/layoutwi.h"

namespace owl {

class TSplashWindow : public TLayoutWindow {
 public:
  enum TStyle {
    None = 0x0000,
    ShrinkToFit = 0x0001,  // the window takes the picture's size
    MakeGauge = 0x0002,
    MakeStatic = 0x0004,
    CaptureMouse = 0x0008,  // a click anywhere closes the window
  };
  enum { IDC_SPLASHSTATIC = 32000, IDC_SPLASHGAUGE = 32001 };

  // Copies the picture; width and height size the picture area (0 and ShrinkToFit: the
  // picture's size). timeOut is in milliseconds, 0 for none.
  TSplashWindow(const TDib &dib, int width, int height, int style = None, uint timeOut = 0,
                LPCWSTR title = nullptr, TModule *module = nullptr);
  ~TSplashWindow() override;

  const TDib &GetDib() const { return Dib; }
  uint GetStyle() const { return Style; }
  bool HasStyle(TStyle style) const { return (Style & style) != 0; }
  TStatic *GetStatic() const { return Static; }
  TGauge *GetGauge() const { return Gauge; }
  void SetText(LPCWSTR text);
  // 0 to 100; values outside are held to the range.
  void SetPercentDone(int percent);

  void Paint(TDC &dc, bool erase, TRect &rect) override;
  void EvLButtonDown(uint modKeys, const TPoint &point) override;
  void EvTimer(uint timerId) override;

 protected:
  void SetupWindow() override;
  void CleanupWindow() override;
  LPCWSTR GetClassName() override { return u"OWL_Splash"; }

 private:
  TDib Dib;
  std::unique_ptr<TBitmap> Picture;
  uint Style;
  uint TimeOut;
  TSize PictureSize;
  TStatic *Static = nullptr;
  TGauge *Gauge = nullptr;

  DECLARE_RESPONSE_TABLE(TSplashWindow);
};

}  // namespace owl
