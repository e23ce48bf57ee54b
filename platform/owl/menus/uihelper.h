// Drawing helpers of the bars and buttons: 3-D borders (TUIBorder), button faces in their
// states (TUIFace), system parts such as scroll arrows (TUIPart), strips of equal cels
// (TCelArray), button bitmaps mapped to the face colour (TBtnBitmap), and image lists.
#pragma once

#include <memory>

#include "platform/controls/commctrl.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/gdi/gdiobjec.h"

namespace owl {

class TUIBorder {
 public:
  // The border styles of the gadgets share these values.
  enum TStyle {
    None,
    Plain,
    Raised,
    Recessed,
    Embossed,
    Grooved,
    ButtonUp,
    ButtonDn,
    WndRaised,
    WndRecessed,
    WellSet,
  };
  enum TEdge {
    RaisedOuter = BDR_RAISEDOUTER,
    SunkenOuter = BDR_SUNKENOUTER,
    RaisedInner = BDR_RAISEDINNER,
    SunkenInner = BDR_SUNKENINNER,
    EdgeRaised = EDGE_RAISED,
    EdgeSunken = EDGE_SUNKEN,
    EdgeEtched = EDGE_ETCHED,
    EdgeBump = EDGE_BUMP,
  };
  enum TFlagsEx {
    Rect = BF_RECT,
    Soft = BF_SOFT,
    Adjust = BF_ADJUST,
    Mono = BF_MONO,
    Flat = BF_FLAT
  };

  TUIBorder(const TRect &frame, TStyle style, uint flags = 0);
  TUIBorder(const TRect &frame, TEdge edge, uint flags = Rect);
  void Paint(TDC &dc) const;
  // The rectangle inside the border.
  TRect GetClientRect() const;
  static bool DrawEdge(TDC &dc, const TRect &frame, uint edge, uint flags);
  // How many pixels a style takes on each side.
  static int Width(TStyle style);

 private:
  TRect Frame;
  int Style = -1;  // a TStyle, or -1 for an edge
  uint Edge = 0;
  uint Flags;
};

class TUIFace {
 public:
  enum TState { Normal = 0, Down = 1, Indeterminate = 2, Disabled = 3, Default = 4 };

  // A face showing text, a bitmap, or one cel of a strip.
  TUIFace(const TRect &faceRect, const tstring &text, const TColor &fillColor = TColor::Sys3dFace,
          uint format = DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  TUIFace(const TRect &faceRect, const TBitmap &bitmap,
          const TColor &fillColor = TColor::Sys3dFace);
  TUIFace(const TRect &faceRect, const class TCelArray &cels, int cel,
          const TColor &fillColor = TColor::Sys3dFace);

  // Draws the face with its top left at dstPt; pressed offsets the content by one pixel.
  void Paint(TDC &dc, const TPoint &dstPt, TState state, bool pressed, bool fillFace = true);
  void Paint(TDC &dc, const TRect &srcRect, const TPoint &dstPt, TState state, bool pressed,
             bool fillFace = true);
  const TRect &GetFaceRect() const { return FaceRect; }

 private:
  void PaintContent(TDC &dc, const TRect &dst, TState state) const;
  TRect FaceRect;
  tstring Text;
  uint Format = 0;
  const TBitmap *Bitmap = nullptr;
  const TCelArray *Cels = nullptr;
  int Cel = 0;
  TColor FillColor;
};

class TUIPart {
 public:
  enum TType {
    uiCaption = DFC_CAPTION,
    uiMenu = DFC_MENU,
    uiScroll = DFC_SCROLL,
    uiButton = DFC_BUTTON
  };
  enum TState {
    CaptionClose = DFCS_CAPTIONCLOSE,
    CaptionMin = DFCS_CAPTIONMIN,
    CaptionMax = DFCS_CAPTIONMAX,
    CaptionRestore = DFCS_CAPTIONRESTORE,
    CaptionHelp = DFCS_CAPTIONHELP,
    MenuArrow = DFCS_MENUARROW,
    MenuCheck = DFCS_MENUCHECK,
    MenuBullet = DFCS_MENUBULLET,
    ScrollUp = DFCS_SCROLLUP,
    ScrollDown = DFCS_SCROLLDOWN,
    ScrollLeft = DFCS_SCROLLLEFT,
    ScrollRight = DFCS_SCROLLRIGHT,
    ScrollCombo = DFCS_SCROLLCOMBOBOX,
    ScrollSizeGrip = DFCS_SCROLLSIZEGRIP,
    ButtonCheck = DFCS_BUTTONCHECK,
    ButtonRadio = DFCS_BUTTONRADIO,
    ButtonPush = DFCS_BUTTONPUSH,
    Inactive = DFCS_INACTIVE,
    Pushed = DFCS_PUSHED,
    Checked = DFCS_CHECKED,
    Flat = DFCS_FLAT,
    Mono = DFCS_MONO,
  };
  static bool Paint(TDC &dc, const TRect &rect, TType type, uint state);
};

// A bitmap cut into equal cels side by side.
class TCelArray {
 public:
  // Takes ownership of the bitmap; a cel size of 0 divides the width by numCels.
  TCelArray(TBitmap *bitmap, int numCels, TSize celSize = TSize(0, 0), int growBy = 1);
  TCelArray(const TSize &celSize, uint flags, int initCount, int growBy = 1);
  ~TCelArray();
  TCelArray(const TCelArray &) = delete;
  TCelArray &operator=(const TCelArray &) = delete;

  int NumCels() const { return Count; }
  TSize CelSize() const { return Size; }
  TRect CelRect(int cel) const;
  TBitmap *GetBitmap() const { return Bitmap.get(); }
  // Appends the cels of a bitmap as wide as a number of cels; answers the first index.
  int Add(const TBitmap &image);
  bool BitBlt(int cel, TDC &dc, int x, int y, DWORD rop = SRCCOPY) const;

 private:
  std::unique_ptr<TBitmap> Bitmap;
  int Count = 0;
  int GrowBy;
  TSize Size;
};

// A button bitmap whose face colour is shown in the system's face colour.
class TBtnBitmap : public TBitmap {
 public:
  static const TColor DefaultFaceColor;  // light grey (192, 192, 192)
  TBtnBitmap(HINSTANCE instance, TResId resId, const TColor &faceColor = DefaultFaceColor);
  TBtnBitmap(const TBitmap &bitmap, const TColor &faceColor = DefaultFaceColor);
  // Maps the face colour again after the system colours change.
  void UpdateFaceColor();

 private:
  static HBITMAP Mapped(const TDib &dib, const TColor &faceColor);
  TDib Original;
  TColor FaceColor;
};

class TImageList {
 public:
  TImageList(const TSize &imageSize, uint flags, int initCount, int growBy);
  // The images of a bitmap as wide as several of them.
  TImageList(const TBitmap &bitmap, int imageWidth, int growBy, const TColor &mask);
  explicit TImageList(HIMAGELIST handle, TAutoDelete autoDelete = NoAutoDelete);
  ~TImageList();
  TImageList(const TImageList &) = delete;
  TImageList &operator=(const TImageList &) = delete;

  HIMAGELIST GetHandle() const { return Handle; }
  operator HIMAGELIST() const { return Handle; }
  int GetImageCount() const { return ::ImageList_GetImageCount(Handle); }
  TSize GetImageSize() const;
  int Add(const TBitmap &image);
  int Add(const TBitmap &image, const TColor &mask);
  int Add(HICON icon) { return ::ImageList_AddIcon(Handle, icon); }
  bool Remove(int index) { return ::ImageList_Remove(Handle, index); }
  bool Draw(int index, TDC &dc, int x, int y, uint style = ILD_NORMAL);
  TColor SetBkColor(const TColor &color) { return ::ImageList_SetBkColor(Handle, color); }

 private:
  HIMAGELIST Handle;
  bool ShouldDelete;
};

}  // namespace owl
