#include <gtest/gtest.h>

#include <sstream>

#include "platform/owl/owl.h"

using namespace owl;

namespace {

TEST(GdiWrappers, SelectedObjectsAreRestoredAndNothingLeaks) {
  size_t before = qv::gdi::LiveObjectCount();
  {
    TMemoryDC dc;
    HGDIOBJ stockPen = dc.GetCurrentObject(OBJ_PEN);
    HGDIOBJ stockBrush = dc.GetCurrentObject(OBJ_BRUSH);
    HGDIOBJ stockFont = dc.GetCurrentObject(OBJ_FONT);
    HGDIOBJ firstBitmap = dc.GetCurrentObject(OBJ_BITMAP);
    TScreenDC screen;
    TBitmap bitmap(screen, 16, 16);
    {
      // Objects that die before the DC while still selected.
      TPen pen(TColor::LtRed, 2);
      TBrush brush(TColor(10, 20, 30));
      TFont font(u"Arial", 12);
      dc.SelectObject(pen);
      dc.SelectObject(brush);
      dc.SelectObject(font);
      dc.SelectObject(bitmap);
      TPen second(TColor::LtBlue);
      dc.SelectObject(second);  // the original pen is still the one remembered
      EXPECT_EQ(dc.GetCurrentObject(OBJ_PEN), second.GetGdiHandle());
      dc.RestoreObjects();
      EXPECT_EQ(dc.GetCurrentObject(OBJ_PEN), stockPen);
      EXPECT_EQ(dc.GetCurrentObject(OBJ_BRUSH), stockBrush);
      EXPECT_EQ(dc.GetCurrentObject(OBJ_FONT), stockFont);
      EXPECT_EQ(dc.GetCurrentObject(OBJ_BITMAP), firstBitmap);
      dc.SelectObject(pen);
      dc.SelectObject(brush);
    }
    // Drawing with objects chosen again after the first ones went.
    TBrush fill(TColor::LtGreen);
    dc.SelectObject(bitmap);
    dc.FillRect(TRect(0, 0, 16, 16), fill);
    EXPECT_EQ(dc.GetPixel(3, 3).GetValue(), TColor::LtGreen.GetValue());
  }
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

TEST(GdiWrappers, BorrowedHandlesAreNotDeleted) {
  HPEN raw = ::CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  { TPen borrowed(raw); }
  EXPECT_EQ(::GetObjectType(raw), OBJ_PEN);
  { TPen owned(raw, AutoDelete); }
  EXPECT_EQ(::GetObjectType(raw), 0u);
  // A system-colour brush is the layer's shared one.
  size_t before = qv::gdi::LiveObjectCount();
  { TBrush face(TColor::Sys3dFace); }
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

TEST(GdiWrappers, ClientAndPaintDCsReleaseTheirObjects) {
  size_t before = qv::gdi::LiveObjectCount();
  WNDCLASSW wc{};
  wc.lpfnWndProc = &::DefWindowProcW;
  wc.lpszClassName = u"OwlGdiTest";
  ::RegisterClassW(&wc);
  HWND h = ::CreateWindowExW(0, u"OwlGdiTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                             nullptr, nullptr, nullptr);
  {
    TClientDC dc(h);
    TPen pen(TColor::Black, 3);
    dc.SelectObject(pen);
    dc.MoveTo(0, 0);
    dc.LineTo(20, 20);
  }
  {
    TWindowDC dc(h);
    TBrush brush(TColor::Gray);
    dc.SelectObject(brush);
    dc.Rectangle(0, 0, 5, 5);
  }
  ::DestroyWindow(h);
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

TEST(GdiWrappers, ColoursResolveSystemFormsWhenUsed) {
  EXPECT_TRUE(TColor::Sys3dFace.IsSysColor());
  EXPECT_EQ(TColor::Sys3dFace.GetValue(), qv::gdi::SysColor(15));
  EXPECT_EQ(TColor::SysBtnText.GetValue(), qv::gdi::SysColor(18));
  EXPECT_FALSE(TColor::Gray.IsSysColor());
  EXPECT_EQ(TColor::Gray.GetValue(), RGB(128, 128, 128));
  EXPECT_NE(TColor::None, TColor::Black);
}

TEST(GdiWrappers, DibsMapTheButtonColoursOnce) {
  TDib dib(4, 4, 16);
  dib.SetColor(0, TColor::LtGray);
  dib.SetColor(1, TColor::Black);
  dib.SetColor(2, TColor::Gray);
  dib.SetColor(3, TColor::White);
  dib.SetColor(4, TColor::LtMagenta);
  dib.SetColor(5, TColor(1, 2, 3));
  TColor bk(9, 8, 7);
  dib.MapUIColors(
      TDib::MapFace | TDib::MapText | TDib::MapShadow | TDib::MapHighlight | TDib::MapFrame, &bk);
  EXPECT_EQ(dib.GetColor(0), TColor(TColor::Sys3dFace.GetValue()));
  EXPECT_EQ(dib.GetColor(1), TColor(TColor::SysBtnText.GetValue()));
  EXPECT_EQ(dib.GetColor(2), TColor(TColor::Sys3dShadow.GetValue()));
  EXPECT_EQ(dib.GetColor(3), TColor(TColor::Sys3dHilight.GetValue()));
  EXPECT_EQ(dib.GetColor(4), bk);
  EXPECT_EQ(dib.GetColor(5), TColor(1, 2, 3));

  // Damaged packed DIBs are refused.
  BYTE junk[12] = {40, 0, 0, 0};
  EXPECT_THROW(TDib(junk, sizeof junk), TXGdi);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 100;
  h.biHeight = 100;
  h.biPlanes = 1;
  h.biBitCount = 24;
  EXPECT_THROW(TDib(&h, sizeof h), TXGdi);  // no room for the bits
}

TEST(GdiWrappers, HatchBrushesPaintTheirPattern) {
  size_t before = qv::gdi::LiveObjectCount();
  {
    TMemoryDC dc;
    TBitmap bm(dc, 8, 8);
    {
      TScreenDC screen;
      TBitmap colour(screen, 8, 8);
      dc.SelectObject(colour);
      THatch8x8Brush brush(THatch8x8Brush::Hatch11F1, TColor::White, TColor::Black);
      dc.FillRect(TRect(0, 0, 8, 8), brush);
      EXPECT_EQ(dc.GetPixel(0, 0).GetValue(), TColor::White.GetValue());
      EXPECT_EQ(dc.GetPixel(1, 0).GetValue(), TColor::Black.GetValue());
      EXPECT_EQ(dc.GetPixel(0, 1).GetValue(), TColor::Black.GetValue());
      dc.RestoreObjects();
    }
  }
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

TEST(GdiWrappers, RegionsCombine) {
  TRegion a(TRect(0, 0, 10, 10));
  a |= TRect(20, 0, 30, 10);
  EXPECT_TRUE(a.Contains(TPoint(25, 5)));
  EXPECT_FALSE(a.Contains(TPoint(15, 5)));
  EXPECT_EQ(a.GetRgnBox(), TRect(0, 0, 30, 10));
  a -= TRegion(TRect(0, 0, 10, 10));
  EXPECT_EQ(a.GetRgnBox(), TRect(20, 0, 30, 10));
  a += TSize(5, 5);
  EXPECT_EQ(a.GetRgnBox(), TRect(25, 5, 35, 15));
  TRegion copy(a);
  EXPECT_TRUE(copy == a);
}

TEST(GdiWrappers, MetafileDCsHandOverTheirPicture) {
  size_t before = qv::gdi::LiveObjectCount();
  {
    TEnhMetaFileDC dc;
    TPen pen(TColor::LtRed);
    dc.SelectObject(pen);
    dc.Rectangle(0, 0, 10, 10);
    TEnhMetaFilePict pict(dc.Close());
    EXPECT_TRUE(pict.GetHandle());
    ENHMETAHEADER hdr{};
    EXPECT_GT(::GetEnhMetaFileHeader(pict, sizeof hdr, &hdr), 0u);
  }
  { TEnhMetaFileDC unclosed; }  // dropped without Close: nothing left behind
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

TEST(Geometry, RectanglesAreHalfOpenAndStream) {
  TRect r(0, 0, 10, 5);
  EXPECT_TRUE(r.Contains(TPoint(0, 0)));
  EXPECT_TRUE(r.Contains(TPoint(9, 4)));
  EXPECT_FALSE(r.Contains(TPoint(10, 4)));
  EXPECT_FALSE(r.Contains(TPoint(9, 5)));
  EXPECT_EQ((r & TRect(5, 2, 20, 20)), TRect(5, 2, 10, 5));
  EXPECT_EQ((r | TRect(5, 2, 20, 20)), TRect(0, 0, 20, 20));
  EXPECT_TRUE((r & TRect(20, 20, 30, 30)).IsEmpty());
  EXPECT_EQ(TRect(5, 5, 0, 0).Normalized(), TRect(0, 0, 5, 5));
  std::ostringstream os;
  os << TRect(1, -2, 3, 4);
  EXPECT_EQ(os.str(), "(1,-2-3,4)");
  std::istringstream is(os.str());
  TRect back;
  is >> back;
  EXPECT_EQ(back, TRect(1, -2, 3, 4));
  std::istringstream bad("(1,2,3,4)");
  TRect untouched(7, 7, 7, 7);
  bad >> untouched;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(untouched, TRect(7, 7, 7, 7));
}

}  // namespace
