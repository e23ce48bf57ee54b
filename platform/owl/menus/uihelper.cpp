/*
 * Draws borders, button faces and frame controls with GDI, and manages the bitmaps and image lists
 * that supply their pictures. TUIFace only points at its bitmap or cel strip, which must outlive
 * it, while TCelArray owns its strip and replaces it when it grows. TBtnBitmap keeps an unmapped
 * copy of its picture, from which it can be recoloured whenever the system's face colour changes.
 * Etched drawing of a disabled picture relies on its background having that same face colour.
 */
#include "platform/owl/menus/uihelper.h"

#include <algorithm>

namespace owl {

// ---- TUIBorder ----

namespace {

// The edges of each style (outer and inner), as DrawEdge draws them.
uint EdgeOfStyle(int style) {
  switch (style) {
    case TUIBorder::Raised:
      return BDR_RAISEDINNER;
    case TUIBorder::Recessed:
      return BDR_SUNKENOUTER;
    case TUIBorder::Embossed:
      return EDGE_BUMP;
    case TUIBorder::Grooved:
      return EDGE_ETCHED;
    case TUIBorder::ButtonUp:
    case TUIBorder::WndRaised:
      return EDGE_RAISED;
    case TUIBorder::ButtonDn:
    case TUIBorder::WndRecessed:
    case TUIBorder::WellSet:
      return EDGE_SUNKEN;
    // None and Plain fall through to here; Paint deals with both before it asks for an edge.
    default:
      return 0;
  }
}

}  // namespace

TUIBorder::TUIBorder(const TRect &frame, TStyle style, uint flags)
    : Frame(frame), Style(style), Flags(flags) {}

// Style keeps its default of -1, the sign by which Paint and GetClientRect know to use Edge.
TUIBorder::TUIBorder(const TRect &frame, TEdge edge, uint flags)
    : Frame(frame), Edge(edge), Flags(flags) {}

// Matches EdgeOfStyle: styles drawn with a single inner or outer edge take one pixel, those with
// both take two.
int TUIBorder::Width(TStyle style) {
  switch (style) {
    case None:
      return 0;
    case Plain:
    case Raised:
    case Recessed:
      return 1;
    default:
      return 2;
  }
}

bool TUIBorder::DrawEdge(TDC &dc, const TRect &frame, uint edge, uint flags) {
  // DrawEdge shrinks the rectangle it is given when BF_ADJUST is set; the copy keeps the caller's
  // frame unchanged.
  TRect r = frame;
  return ::DrawEdge(dc, &r, edge, flags);
}

void TUIBorder::Paint(TDC &dc) const {
  if (Style < 0) {
    // Zero flags name no side and would draw nothing, so they mean all four.
    DrawEdge(dc, Frame, Edge, Flags ? Flags : BF_RECT);
    return;
  }
  if (Style == None) return;
  if (Style == Plain) {
    HBRUSH b = ::GetSysColorBrush(COLOR_WINDOWFRAME);
    TRect r = Frame;
    ::FrameRect(dc, &r, b);
    return;
  }
  // A style is drawn on all four sides; just the look flags pass through. BF_LEFT | BF_SOFT
  // becomes BF_RECT | BF_SOFT.
  DrawEdge(dc, Frame, EdgeOfStyle(Style), BF_RECT | (Flags & (BF_SOFT | BF_MONO | BF_FLAT)));
}

TRect TUIBorder::GetClientRect() const {
  // Each edge present counts one pixel: EDGE_ETCHED has an outer and an inner one and gives 2,
  // BDR_SUNKENOUTER alone gives 1. All sides shrink, whichever ones Flags names.
  int w = Style < 0 ? ((Edge & BDR_OUTER) ? 1 : 0) + ((Edge & BDR_INNER) ? 1 : 0)
                    : Width(static_cast<TStyle>(Style));
  TRect r = Frame;
  r.Inflate(-w, -w);
  return r;
}

// ---- TUIFace ----

TUIFace::TUIFace(const TRect &faceRect, const tstring &text, const TColor &fillColor, uint format)
    : FaceRect(faceRect), Text(text), Format(format), FillColor(fillColor) {}

TUIFace::TUIFace(const TRect &faceRect, const TBitmap &bitmap, const TColor &fillColor)
    : FaceRect(faceRect), Bitmap(&bitmap), FillColor(fillColor) {}

TUIFace::TUIFace(const TRect &faceRect, const TCelArray &cels, int cel, const TColor &fillColor)
    : FaceRect(faceRect), Cels(&cels), Cel(cel), FillColor(fillColor) {}

void TUIFace::PaintContent(TDC &dc, const TRect &dst, TState state) const {
  if (Bitmap || Cels) {
    TMemoryDC mem(dc);
    int sx = 0, sy = 0;
    if (Bitmap) {
      mem.SelectObject(*Bitmap);
    } else {
      if (!Cels->GetBitmap()) return;
      mem.SelectObject(*Cels->GetBitmap());
      // For cels 16 wide, cel 2 starts at sx 32, sy 0.
      TRect cr = Cels->CelRect(Cel);
      sx = cr.left;
      sy = cr.top;
    }
    if (state != Disabled) {
      dc.BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), mem, sx, sy, SRCCOPY);
      return;
    }
    // Disabled: every pixel that is not the face shows etched, highlight under shadow.
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    COLORREF hi = ::GetSysColor(COLOR_BTNHIGHLIGHT), sh = ::GetSysColor(COLOR_BTNSHADOW);
    for (int pass = 0; pass < 2; ++pass)
      for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x) {
          COLORREF c = mem.GetPixel(sx + x, sy + y);
          // Background is recognised by the current system face colour, so a picture with another
          // background is etched as a solid block. CLR_INVALID marks points outside the bitmap.
          if (c == face || c == CLR_INVALID) continue;
          // The first pass draws the highlight one pixel right and down; the second puts the
          // shadow at the true position, over the highlight where they meet.
          int o = pass == 0 ? 1 : 0;
          dc.SetPixel(dst.left + x + o, dst.top + y + o, pass == 0 ? hi : sh);
        }
    return;
  }
  TRect r = dst;
  // An opaque background would let the shadow text wipe out the highlight text drawn beneath it.
  int oldMode = dc.SetBkMode(TRANSPARENT);
  if (state == Disabled) {
    TRect lo = r;
    lo.Offset(1, 1);
    TColor old = dc.SetTextColor(TColor::SysBtnHighlight);
    dc.DrawText(Text, lo, static_cast<uint16>(Format));
    dc.SetTextColor(TColor::SysBtnShadow);
    dc.DrawText(Text, r, static_cast<uint16>(Format));
    dc.SetTextColor(old);
  } else {
    TColor old = dc.SetTextColor(TColor::SysBtnText);
    dc.DrawText(Text, r, static_cast<uint16>(Format));
    dc.SetTextColor(old);
  }
  dc.SetBkMode(oldMode);
}

void TUIFace::Paint(TDC &dc, const TPoint &dstPt, TState state, bool pressed, bool fillFace) {
  Paint(dc, TRect(TPoint(0, 0), FaceRect.Size()), dstPt, state, pressed, fillFace);
}

void TUIFace::Paint(TDC &dc, const TRect &srcRect, const TPoint &dstPt, TState state, bool pressed,
                    bool fillFace) {
  // Just the size of srcRect is used; its position does not select a part of the picture.
  TRect dst(dstPt, srcRect.Size());
  if (fillFace) {
    TColor fill = FillColor;
    // A button that is down without being pressed at the moment gets the lighter fill, as does an
    // indeterminate one.
    if (state == Indeterminate || (state == Down && !pressed)) fill = TColor::Sys3dHilight;
    if (fill != TColor::None) {
      TBrush b(fill);
      dc.FillRect(dst, b);
    }
  }
  // Shifted after the fill, so the background stays in place and the content alone moves.
  if (pressed || state == Down) dst.Offset(1, 1);
  PaintContent(dc, dst, state);
}

// ---- TUIPart ----

bool TUIPart::Paint(TDC &dc, const TRect &rect, TType type, uint state) {
  TRect r = rect;
  return ::DrawFrameControl(dc, &r, type, state);
}

// ---- TCelArray ----

TCelArray::TCelArray(TBitmap *bitmap, int numCels, TSize celSize, int growBy)
    : Bitmap(bitmap), Count(std::max(0, numCels)), GrowBy(std::max(1, growBy)), Size(celSize) {
  if (!Bitmap) throw TXOwl(u"A cel array needs a bitmap");
  // A bitmap 96 wide with 6 cels gives cels 16 wide; with no cels the whole width is one cel.
  if (Size.cx <= 0 || Size.cy <= 0)
    Size = TSize(Count ? Bitmap->Width() / Count : Bitmap->Width(), Bitmap->Height());
}

// initCount reserves width only. Count stays 0 until Add puts images in.
TCelArray::TCelArray(const TSize &celSize, uint, int initCount, int growBy)
    : GrowBy(std::max(1, growBy)), Size(celSize) {
  if (celSize.cx <= 0 || celSize.cy <= 0) throw TXOwl(u"A cel array needs a cel size");
  TScreenDC screen;
  Bitmap = std::make_unique<TBitmap>(screen, celSize.cx * std::max(1, initCount), celSize.cy);
}

TCelArray::~TCelArray() = default;

TRect TCelArray::CelRect(int cel) const { return TRect(TPoint(cel * Size.cx, 0), Size); }

int TCelArray::Add(const TBitmap &image) {
  // Only whole cels count: an image 40 wide with cels of 16 adds 2. One narrower than a cel still
  // adds 1.
  int cels = Size.cx > 0 ? std::max(1, image.Width() / Size.cx) : 1;
  int first = Count;
  int need = (Count + cels) * Size.cx;
  TScreenDC screen;
  if (!Bitmap || Bitmap->Width() < need) {
    // Leaves spare room to avoid reallocating on each call. With 4 cels of 16, one new cel and
    // GrowBy 4, need is 80 but the width becomes 128.
    int width = std::max(need, (Count + std::max(cels, GrowBy)) * Size.cx);
    auto grown = std::make_unique<TBitmap>(screen, width, Size.cy);
    if (Bitmap) {
      TMemoryDC to(*grown), from(*Bitmap);
      to.BitBlt(0, 0, Count * Size.cx, Size.cy, from, 0, 0);
    }
    // Deletes the old strip, so a pointer obtained earlier from GetBitmap is no longer valid.
    Bitmap = std::move(grown);
  }
  TMemoryDC to(*Bitmap), from(image);
  to.BitBlt(first * Size.cx, 0, cels * Size.cx, Size.cy, from, 0, 0);
  Count += cels;
  return first;
}

bool TCelArray::BitBlt(int cel, TDC &dc, int x, int y, DWORD rop) const {
  if (cel < 0 || cel >= Count || !Bitmap) return false;
  TMemoryDC mem(*Bitmap);
  return dc.BitBlt(x, y, Size.cx, Size.cy, mem, cel * Size.cx, 0, rop);
}

// ---- TBtnBitmap ----

const TColor TBtnBitmap::DefaultFaceColor(192, 192, 192);

// Works on a copy, leaving source with its original colours. Pictures with a colour table have the
// table changed, 32-bit ones their pixels; other depths keep their colours. The caller owns the
// returned handle.
HBITMAP TBtnBitmap::Mapped(const TDib &source, const TColor &faceColor) {
  TDib dib(source);
  COLORREF from = faceColor.GetValue(), to = ::GetSysColor(COLOR_BTNFACE);
  if (dib.NumColors()) {
    dib.MapColor(faceColor, TColor(to));
  } else if (dib.BitsPixel() == 32) {
    auto *px = static_cast<uint32_t *>(dib.GetBits());
    size_t n = dib.SizeImage() / 4;
    // A COLORREF holds red in its low byte, a 32-bit DIB pixel holds blue there. Red 1, green 2,
    // blue 3 is 0x030201 as a COLORREF and 0x010203 as a pixel.
    uint32_t f = (GetRValue(from) << 16) | (GetGValue(from) << 8) | GetBValue(from);
    uint32_t t = (GetRValue(to) << 16) | (GetGValue(to) << 8) | GetBValue(to);
    for (size_t i = 0; i < n; ++i)
      if ((px[i] & 0xFFFFFF) == f) px[i] = (px[i] & 0xFF000000) | t;
  }
  TScreenDC screen;
  HBITMAP h = ::CreateDIBitmap(screen, dib.GetInfoHeader(), CBM_INIT, dib.GetBits(), dib.GetInfo(),
                               DIB_RGB_COLORS);
  if (!h) throw TXGdi(u"Could not create the button bitmap");
  return h;
}

// The resource is loaded twice because the base class is built before Original exists.
TBtnBitmap::TBtnBitmap(HINSTANCE instance, TResId resId, const TColor &faceColor)
    : TBitmap(Mapped(TDib(instance, resId), faceColor), AutoDelete),
      Original(instance, resId),
      FaceColor(faceColor) {}

TBtnBitmap::TBtnBitmap(const TBitmap &bitmap, const TColor &faceColor)
    : TBitmap(Mapped(TDib(bitmap), faceColor), AutoDelete),
      Original(bitmap),
      FaceColor(faceColor) {}

void TBtnBitmap::UpdateFaceColor() {
  // Starts from Original, since in the mapped pixels the old face colour can no longer be told
  // from others that happen to equal it. Copying into the existing bitmap keeps its handle valid
  // for its users.
  TBitmap fresh(Mapped(Original, FaceColor), AutoDelete);
  TMemoryDC to(*this), from(fresh);
  to.BitBlt(0, 0, Width(), Height(), from, 0, 0);
}

// ---- TImageList ----

TImageList::TImageList(const TSize &imageSize, uint flags, int initCount, int growBy)
    : Handle(::ImageList_Create(imageSize.cx, imageSize.cy, flags, initCount, growBy)),
      ShouldDelete(true) {
  if (!Handle) throw TXOwl(u"The image list could not be created");
}

// The width is tested inside the initializer because the division runs before the body can throw.
// Pixels of the mask colour become transparent.
TImageList::TImageList(const TBitmap &bitmap, int imageWidth, int growBy, const TColor &mask)
    : Handle(::ImageList_Create(imageWidth, bitmap.Height(), ILC_COLOR32 | ILC_MASK,
                                imageWidth > 0 ? bitmap.Width() / imageWidth : 1, growBy)),
      ShouldDelete(true) {
  if (!Handle || imageWidth <= 0) throw TXOwl(u"The image list could not be created");
  ::ImageList_AddMasked(Handle, bitmap, mask);
}

TImageList::TImageList(HIMAGELIST handle, TAutoDelete autoDelete)
    : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}

TImageList::~TImageList() {
  if (ShouldDelete && Handle) ::ImageList_Destroy(Handle);
}

TSize TImageList::GetImageSize() const {
  int cx = 0, cy = 0;
  ::ImageList_GetIconSize(Handle, &cx, &cy);
  return TSize(cx, cy);
}

// Answers the index of the first new image, or -1 on failure. The null argument means that no mask
// bitmap is supplied.
int TImageList::Add(const TBitmap &image) { return ::ImageList_Add(Handle, image, nullptr); }

int TImageList::Add(const TBitmap &image, const TColor &mask) {
  return ::ImageList_AddMasked(Handle, image, mask);
}

bool TImageList::Draw(int index, TDC &dc, int x, int y, uint style) {
  return ::ImageList_Draw(Handle, index, dc, x, y, style);
}

}  // namespace owl
