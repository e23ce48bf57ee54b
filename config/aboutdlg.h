// The About box: the splash picture with the product texts drawn over it, closed by a click.
//
// Threads: GUI thread. Runs modally on the template "ABOUTDLG" of the module.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "utility/text/resstring.h"

namespace ZEL {

// Draws the product texts over a picture the size of the image (the application's splash
// painter).
struct IAboutTextPainter {
  virtual void PaintAboutText(HDC dc, const owl::TDib &image) = 0;

 protected:
  ~IAboutTextPainter() = default;
};

// Reads a picture file (a bitmap file or packed DIB bytes); false when it does not read as one.
bool ReadPictureFile(const String &path, owl::TDib &picture);

}  // namespace ZEL

class TrevoAboutDlg {
 public:
  static constexpr UINT kCaptionId = 4170;  // "About TREVO"

  // imagePath: the custom splash picture, or empty for the module's bitmap 28.
  TrevoAboutDlg(const ZEL::String &imagePath, HWND parent, HINSTANCE module,
                ZEL::IAboutTextPainter *painter);
  // IDOK when closed, -1 when no picture or window could be had.
  INT_PTR Execute();

  const owl::TDib &Image() const { return m_image; }

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
  void SetupWindow();
  void Paint();

  HWND m_parent;
  HINSTANCE m_module;
  ZEL::IAboutTextPainter *m_painter;
  bool m_usePalette = false;
  owl::TDib m_image{1, 1};
  bool m_hasImage = false;
  HWND m_dialog = nullptr;
};
